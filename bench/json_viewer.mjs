// The large-JSON viewer in headless Chromium on the production build: a
// 20 MB JSON file is opened from a reply's link and scrolled.
//   1. opening it may run no main-thread task over 100 ms (the browser's
//      long-task observer);
//   2. scrolling through it for 3 s is counted in animation frames, which
//      should come at 60 per second.
// With MV_BENCH_PROFILE=1 a trace of the scrolling is summed up too.
// Usage: (cd frontend && npm run build) && node bench/json_viewer.mjs
import { serveDist } from "../frontend/e2e/harness.mjs";
import { storedConversationHost } from "../frontend/e2e/mockConversation.mjs";
import { longTasksSince, mark, openMockConversation } from "./mock_desktop.mjs";
import { startTrace } from "./trace.mjs";

const TARGET_BYTES = 20 * 1024 * 1024;
const OPEN_BUDGET_MS = 100;
const SCROLL_SECONDS = 3;

/** A compact JSON document of about 20 MB, as a generator script would write it. */
function bigJson() {
  const items = [];
  let size = 2;
  for (let i = 0; size < TARGET_BYTES; i++) {
    const item = JSON.stringify({
      id: `shot-${i}`,
      episode: `EP${(i % 40) + 1}`,
      duration: 3.25 + (i % 7),
      prompt: `A quiet harbour at dawn, gulls over the water, take ${i}, slow push-in, warm light`,
      tags: ["harbour", "dawn", i % 2 ? "wide" : "close"],
      approved: i % 3 === 0,
    });
    items.push(item);
    size += item.length + 1;
  }
  return `[${items.join(",")}]`;
}

const text = bigJson();
const { host } = storedConversationHost({
  project: "Bench",
  title: "Big JSON",
  messages: [
    { role: "assistant", content: "The shot list: [shots](shot_table.json)" },
  ],
});
const h = host.handlers;
// Links open files the project's index knows, and only those the page
// previews: a top-level JSON file counts when its name says it is one of the
// workflows' documents (a shot table here), so a plain "shots.json" would be
// shown as text, not as a link.
const shotsEntry = {
  path: "shot_table.json",
  name: "shot_table.json",
  isDir: false,
  size: null,
  modifiedAt: "2026-01-01T00:00:00Z",
};
h.project_collect_workspace_index = h.project_list_workspace_entries = () => [
  shotsEntry,
];

const server = await serveDist();
let failed = false;
const { browser, page } = await openMockConversation(server, host, {
  project: "Bench",
  conversation: "Big JSON",
  intercept(request, target) {
    if (request.cmd !== "project_read_workspace_file") return false;
    // The text is already in the page (see below): the answer carries it
    // without a 20 MB message, whose parsing is the host's cost, not the page's.
    void target.evaluate(
      (id) =>
        window.__mvRelayDeliver({
          id,
          ok: {
            path: "shot_table.json",
            content: window.__bigJson,
            size: window.__bigJson.length,
            createdAt: "2026-01-01T00:00:00Z",
            modifiedAt: "2026-01-01T00:00:00Z",
            previewKind: "text",
            editable: true,
          },
        }),
      request.id,
    );
    return true;
  },
});
try {
  await page.evaluate((t) => (window.__bigJson = t), text);
  await page.waitForTimeout(500);

  const from = await mark(page);
  const started = Date.now();
  await page
    .getByTestId("message-text")
    .getByText("shots", { exact: true })
    .click();
  const viewer = page.locator(
    '[data-testid="json-preview-viewer"][data-virtualized="true"]',
  );
  await viewer.waitFor({ timeout: 60_000 });
  await viewer.getByTestId("json-preview-line").first().waitFor();
  const opened = Date.now() - started;
  await page.waitForTimeout(300);
  const openTasks = await longTasksSince(page, from);
  const lines = await viewer.getAttribute("data-total-lines");
  const longest = Math.round(Math.max(0, ...openTasks));
  console.log(
    `open: ${(text.length / 1048576).toFixed(1)} MB, ${lines} lines shown in ${opened} ms; long tasks ${openTasks.length}, longest ${longest} ms (budget ${OPEN_BUDGET_MS} ms)`,
  );
  if (longest > OPEN_BUDGET_MS) failed = true;

  const box = await viewer.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const trace = process.env.MV_BENCH_PROFILE
    ? await startTrace(page, "scroll")
    : null;
  const scrollFrom = await mark(page);
  const counting = page.evaluate(
    (seconds) =>
      new Promise((done) => {
        let frames = 0;
        const start = performance.now();
        const tick = (now) => {
          frames++;
          if (now - start < seconds * 1000) requestAnimationFrame(tick);
          else done({ frames, ms: now - start });
        };
        requestAnimationFrame(tick);
      }),
    SCROLL_SECONDS,
  );
  const scrollStart = Date.now();
  while (Date.now() - scrollStart < SCROLL_SECONDS * 1000) {
    await page.mouse.wheel(0, 400);
    await page.waitForTimeout(16);
  }
  const { frames, ms } = await counting;
  await trace?.stop({ slowTaskMs: 17 });
  const scrollTasks = await longTasksSince(page, scrollFrom);
  const fps = (frames * 1000) / ms;
  const top = await viewer
    .locator(".overflow-auto")
    .evaluate((el) => el.scrollTop);
  console.log(
    `scroll: ${fps.toFixed(1)} frames per second over ${(ms / 1000).toFixed(1)} s, scrolled ${Math.round(top)} px; long tasks ${scrollTasks.length}, longest ${Math.round(Math.max(0, ...scrollTasks))} ms`,
  );
  if (fps < 55) failed = true;
} finally {
  await browser.close();
  await server.close();
}
if (failed) {
  console.log("json viewer: over budget");
  process.exitCode = 1;
}
