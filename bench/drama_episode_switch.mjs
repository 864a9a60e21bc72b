// Switching episodes in the drama workspace must not block the page: a project
// of 60 episodes and 2,000 clips (about 33 per episode) is opened against the
// headless program, then one episode's clip card after another is opened
// (closing the one before), and every main-thread task over 50 ms is counted
// by a long-task observer in headless Chromium. The clip files are empty, so
// what is measured is the page's own work, not video decoding.
// Usage: (cd frontend && npm ci && npm run build) && MV_BUILD_DIR=... node bench/drama_episode_switch.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  installRelayTransport,
  launchBrowser,
  serveDist,
  signInToDesktop,
  startMemberService,
  startNative,
} from "../frontend/e2e/harness.mjs";

const BUDGET_MS = 50;
const EPISODES = 60;
const CLIPS = 2000;
const SWITCHES = Number(process.env.MV_BENCH_RUNS ?? 20);
const pad = (n) => String(n).padStart(2, "0");

const server = await serveDist();
const members = await startMemberService();
const native = await startNative({ env: members.env });
const browser = await launchBrowser();
try {
  const project = await native.call("project_create", {
    name: "Long",
    projectType: "drama-gen",
    workflowSkillPath: "drama-gen/SKILL.md",
    workflowSkillPaths: ["drama-gen/SKILL.md"],
  });
  for (let i = 0; i < CLIPS; i++) {
    const folder = join(
      project.path,
      "视频片段",
      "视频",
      `EP${pad((i % EPISODES) + 1)}`,
    );
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      join(folder, `group${pad(Math.floor(i / EPISODES) + 1)}_take.mp4`),
      "",
    );
  }
  for (let ep = 1; ep <= EPISODES; ep++)
    writeFileSync(join(project.path, `EP${pad(ep)}.txt`), "");

  await installRelayTransport(browser.context, (request, page) =>
    native.relay(request, page),
  );
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await signInToDesktop(page);
  await page
    .getByTestId("project-row")
    .filter({ hasText: "Long" })
    .getByRole("button", { name: /Long/ })
    .last()
    .click();
  await page.getByTestId("panel-action-workbench").click();
  const cards = page.getByTestId("drama-episode-clips");
  await cards.nth(EPISODES - 1).waitFor({ timeout: 120_000 });
  // Let the first render and the index reads settle before measuring.
  await page.waitForTimeout(2000);
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) =>
      window.__longTasks.push(...list.getEntries().map((e) => e.duration)),
    ).observe({
      type: "longtask",
    });
  });
  let open = null;
  for (let i = 0; i < SWITCHES; i++) {
    const card = cards.nth((i * 7) % EPISODES);
    // Clicked from inside the page: the driver's own checks before a click (hit tests,
    // scrolling into view) run on the page's thread too and are not the page's work.
    const toggle = (c) =>
      c
        .locator("button[aria-expanded]")
        .first()
        .evaluate((button) => button.click());
    if (open) await toggle(open);
    await toggle(card);
    await card.locator(".grid").first().waitFor();
    open = card;
    await page.waitForTimeout(300);
  }
  const longTasks = await page.evaluate(() => window.__longTasks);
  const worst = longTasks.length ? Math.max(...longTasks) : 0;
  console.log(`episode switches: ${SWITCHES}`);
  console.log(
    `main-thread tasks over ${BUDGET_MS} ms: ${longTasks.filter((d) => d > BUDGET_MS).length}`,
  );
  console.log(`longest task: ${worst.toFixed(1)} ms (budget ${BUDGET_MS} ms)`);
  if (worst > BUDGET_MS) process.exitCode = 1;
} finally {
  await browser.close();
  await native.stop();
  await members.stop();
  await server.close();
}
