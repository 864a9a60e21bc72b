// The project workspace's speed in headless Chromium on the production build,
// against the real headless native program, with a generated project of
// 50,000 files:
//   1. opening the project from the files panel shows its first folder in
//      the tree within 300 ms;
//   2. each keystroke in the project file search is answered without a
//      main-thread task over 50 ms.
// Long tasks are read with the browser's own long-task observer; with
// MV_BENCH_PROFILE=1 a trace of the typing is summed up too (bench/trace.mjs).
// Usage: (cd frontend && npm run build) && MV_BUILD_DIR=<build> node bench/workspace_page.mjs
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  installRelayTransport,
  launchBrowser,
  serveDist,
  signInToDesktop,
  startMemberService,
  startNative,
} from "../frontend/e2e/harness.mjs";
import { startTrace } from "./trace.mjs";

const OPEN_BUDGET_MS = 300;
const KEY_BUDGET_MS = 50;
// The index stops at 5,000 entries, which the workflow folders fill first.
const QUERIES = ["part-7/file-49", "part-3/file-1", "FILE-12", "bench", "txt"];

function generateProject() {
  const root = mkdtempSync(join(tmpdir(), "mv-bench-workspace-"));
  const dir = join(root, "Bench");
  // 10 top folders (workflow folders among them) x 10 subfolders x 500 files.
  const tops = [
    "资产",
    "剧本",
    "分镜",
    "视频片段",
    "notes",
    "raw",
    "exports",
    "docs",
    "misc",
    ".mirevak",
  ];
  for (const top of tops)
    for (let sub = 0; sub < 10; sub++) {
      const folder = join(dir, top, `part-${sub}`);
      mkdirSync(folder, { recursive: true });
      for (let file = 0; file < 500; file++)
        writeFileSync(join(folder, `file-${file}.txt`), "");
    }
  return { root, dir };
}

const project = generateProject();
const server = await serveDist();
const members = await startMemberService();
const native = await startNative({ env: members.env });
const browser = await launchBrowser();
let failed = false;
try {
  await native.call("project_add", { name: "Bench", path: project.dir });
  await installRelayTransport(browser.context, (request, page) =>
    native.relay(request, page),
  );
  await browser.context.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        window.__longTasks.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await signInToDesktop(page);

  // 1. From the click on the project to the first folder row, timed in the page.
  await page.getByTestId("panel-action-files").click();
  const pick = page
    .getByTestId("panel-project-picker")
    .getByRole("button", { name: "Bench" });
  await pick.waitFor();
  await page.evaluate(() => {
    window.__opened = new Promise((done) => {
      let clickedAt = 0;
      document.addEventListener(
        "click",
        () => (clickedAt = performance.now()),
        { capture: true, once: true },
      );
      const observer = new MutationObserver(() => {
        if (
          clickedAt &&
          document.querySelector('[data-testid="project-file-row"]')
        ) {
          observer.disconnect();
          done(performance.now() - clickedAt);
        }
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
  });
  await pick.click();
  const openMs = await page.evaluate(() => window.__opened);
  const rows = await page.getByTestId("project-file-row").count();
  console.log(
    `open: first folder shown after ${Math.round(openMs)} ms (${rows} top rows; budget ${OPEN_BUDGET_MS} ms)`,
  );
  if (openMs > OPEN_BUDGET_MS) failed = true;

  // 2. Typing in the search, one key at a time, once the projects are indexed.
  await page.getByTestId("sidebar-search").click();
  const dialog = page.getByTestId("project-file-search-dialog");
  await dialog
    .getByTestId("project-file-search-result")
    .first()
    .waitFor({ timeout: 60_000 });
  const input = dialog.getByTestId("project-file-search-input");
  let longest = 0;
  {
    // For comparison: the tasks of an idle second with the dialog open.
    const from = await page.evaluate(() => window.__longTasks.length);
    await page.waitForTimeout(1000);
    const idle = await page.evaluate(
      (mark) => window.__longTasks.slice(mark),
      from,
    );
    console.log(
      `idle second: ${idle.length} long tasks, longest ${Math.round(Math.max(0, ...idle))} ms`,
    );
  }
  const trace = process.env.MV_BENCH_PROFILE
    ? await startTrace(page, "typing")
    : null;
  for (const query of QUERIES) {
    await input.fill("");
    const from = await page.evaluate(() => window.__longTasks.length);
    for (const key of query) {
      await input.pressSequentially(key);
      await page.evaluate(
        () =>
          new Promise((done) =>
            requestAnimationFrame(() => setTimeout(done, 0)),
          ),
      );
    }
    const tasks = await page.evaluate(
      (mark) => window.__longTasks.slice(mark),
      from,
    );
    const worst = Math.round(Math.max(0, ...tasks));
    longest = Math.max(longest, worst);
    const count = await dialog
      .getByTestId("project-file-search-count")
      .textContent({ timeout: 2000 })
      .catch(async () =>
        (
          await dialog.textContent({ timeout: 2000 }).catch(() => "no dialog")
        ).slice(0, 120),
      );
    console.log(
      `search "${query}": ${tasks.length} long tasks, longest ${worst} ms (${count})`,
    );
  }
  await trace?.stop();
  console.log(
    `search: longest task while typing ${longest} ms (budget ${KEY_BUDGET_MS} ms)`,
  );
  if (longest > KEY_BUDGET_MS) failed = true;
} finally {
  await browser.close();
  await native.stop();
  await members.stop();
  await server.close();
  rmSync(project.root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
