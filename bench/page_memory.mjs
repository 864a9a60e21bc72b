// What the desktop page keeps while a person uses it, in headless Chromium on
// the production build: after signing in and opening a project, the account
// menu is opened and the language switched, the side panels and the sidebar
// are toggled and the window resized, ROUNDS times over. The JavaScript heap
// after a full collection, the DOM nodes and the event listeners are read
// through the DevTools protocol before and after, and a heap snapshot splits
// the heap into the page's own objects and the engine's compiled code (which
// grows as functions get hot and is the engine's to drop, not the page's to
// release). The page's objects should grow by no more than 10%.
// Usage: (cd frontend && npm run build) && node bench/page_memory.mjs
// MV_BENCH_ROUNDS sets the rounds (200); MV_BENCH_SNAPSHOTS=DIR writes heap
// snapshots of the start and the end there, for Chromium's memory tools.
import {
  deliver,
  installRelayTransport,
  launchBrowser,
  serveDist,
  signInToDesktop,
} from "../frontend/e2e/harness.mjs";
import { createMockHost } from "../frontend/e2e/mockHost.mjs";
import { measureHeap } from "./page_heap.mjs";

const ROUNDS = Number(process.env.MV_BENCH_ROUNDS ?? 200);
const SNAPSHOTS = process.env.MV_BENCH_SNAPSHOTS;
const GROWTH_BUDGET = 0.1;
const SIZES = [
  { width: 1280, height: 800 },
  { width: 960, height: 700 },
  { width: 1600, height: 900 },
];

const server = await serveDist();
const browser = await launchBrowser();
let start;
let end;
try {
  const host = createMockHost();
  await installRelayTransport(browser.context, (request, page) => {
    const answer = host.answer(request);
    if (answer.event) void deliver(page, answer.event);
    void deliver(
      page,
      "error" in answer
        ? { id: request.id, error: answer.error }
        : { id: request.id, ok: answer.ok },
    );
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await signInToDesktop(page);
  await page.getByTestId("sidebar-new-project").click();
  await page.locator('input[name="projectName"]').fill("Harbour film");
  await page.getByTestId("create-project-confirm").click();
  await page
    .getByTestId("project-row")
    .filter({ hasText: "Harbour film" })
    .waitFor();

  const panels = await page
    .getByTestId("panel-actions")
    .locator("button:enabled")
    .all();
  const round = async (i) => {
    await page.getByTestId("account-button").click();
    await page.getByTestId(i % 2 ? "language-zh" : "language-en").click();
    await page.keyboard.press("Escape");
    const panel = panels[i % panels.length];
    if (panel) {
      await panel.click();
      await panel.click();
    }
    await page.getByTestId("sidebar-toggle").click();
    await page.getByTestId("sidebar-toggle").click();
    await page.setViewportSize(SIZES[i % SIZES.length]);
  };
  // A few rounds first, so that what is built once (chunks, translations of
  // both languages, the menu's first rendering) is in the starting figure.
  for (let i = 0; i < 4; i++) await round(i);
  await page.setViewportSize(SIZES[0]);

  const cdp = await browser.context.newCDPSession(page);
  await cdp.send("Performance.enable");
  start = await measureHeap(cdp, "start", SNAPSHOTS);
  for (let i = 0; i < ROUNDS; i++) await round(i);
  await page.setViewportSize(SIZES[0]);
  end = await measureHeap(cdp, "end", SNAPSHOTS);
} finally {
  await browser.close();
  await server.close();
}

const mb = (bytes) => (bytes / 1024 / 1024).toFixed(2);
const percent = (a, b) => `${((b / a - 1) * 100).toFixed(1)}%`;
console.log(
  `rounds: ${ROUNDS} (language switch, panel toggle, sidebar toggle, resize)`,
);
console.log(
  `page's objects after GC: start ${mb(start.own)} MB, end ${mb(end.own)} MB, growth ${percent(start.own, end.own)} (budget ${GROWTH_BUDGET * 100}%)`,
);
console.log(
  `JS heap after GC: start ${mb(start.heap)} MB, end ${mb(end.heap)} MB, growth ${percent(start.heap, end.heap)}; compiled code in it: ${mb(start.code)} MB, ${mb(end.code)} MB`,
);
console.log(
  `DOM nodes: start ${start.nodes}, end ${end.nodes}; event listeners: start ${start.listeners}, end ${end.listeners}`,
);
