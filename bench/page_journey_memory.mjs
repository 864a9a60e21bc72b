// What the desktop page keeps after a user's journey, in headless Chromium
// against the real headless program: signed in on a plain chat, the page's
// memory is read; then a drama project's workbench and canvas, a redraw
// project's workbench and canvas, the previews of a text, a JSON table (its
// worker), a picture, a video and an HTML page, and the settings are opened
// and closed, and the user returns to the plain chat: the memory is read
// again. Then the drama canvas and the previews are each opened and closed
// CYCLES times, with a reading after each run of cycles. Read: the JS heap
// after full collections (with the compiled code apart), DOM nodes, event
// listeners, media elements, frames and workers, and the kinds of objects
// that grew most. Goal: back on the plain chat within 1.3 times the start,
// and no growth with the cycles.
// Usage: (cd frontend && npm run build) && cmake --build build --target
// mirevak-vorn mirevak-dev-member-service && node bench/page_journey_memory.mjs
// MV_BENCH_CYCLES sets the cycles (20); MV_BENCH_SNAPSHOTS=DIR keeps the heap
// snapshots; MV_BENCH_BASELINE=DIR runs the same on another build of the page
// first, for before/after figures in one run.
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import {
  openConversation,
  plainChat,
  startJourneyPage,
  togglePanel,
} from "./lib/journey_page.mjs";
import { kindGrowth, measureHeap } from "./page_heap.mjs";

const CYCLES = Number(process.env.MV_BENCH_CYCLES ?? 20);
const SNAPSHOTS = process.env.MV_BENCH_SNAPSHOTS;
const BASELINE = process.env.MV_BENCH_BASELINE;
const JOURNEY_BUDGET = 1.3;

async function openProjectChat(page, name) {
  await page.getByRole("button", { name: `在 ${name} 中新建会话` }).click();
}

/** Each preview once: opened from the reply's links, closed by its close button. */
async function previews(page) {
  await openConversation(page, "Previews", "Files");
  const message = page.getByTestId("message-text");
  const inspector = page.getByTestId("workspace-inspector");
  for (const [name, shown] of [
    ["notes", inspector.getByTestId("workspace-inspector-text")],
    ["shots", inspector.getByTestId("json-preview-viewer")],
    ["picture", inspector.getByTestId("workspace-image")],
    ["clip", inspector.getByTestId("workspace-video")],
  ]) {
    await message.getByText(name, { exact: true }).click();
    await shown.waitFor();
    await inspector.getByTestId("workspace-inspector-close").click();
    await inspector.waitFor({ state: "detached" });
  }
  await message.getByTestId("html-preview-button").first().click();
  await page.getByTestId("html-preview-panel").waitFor();
  await page.getByTestId("html-preview-close").click();
  await page.getByTestId("html-preview-panel").waitFor({ state: "detached" });
}

async function dramaCanvas(page) {
  await openProjectChat(page, "Drama");
  await togglePanel(page, "canvas", page.getByTestId("skill-canvas-page"));
}

async function journey(page) {
  await openProjectChat(page, "Drama");
  await togglePanel(
    page,
    "workbench",
    page.getByTestId("right-panel-title-bar"),
  );
  await dramaCanvas(page);
  await openProjectChat(page, "Redraw");
  await page.getByTestId("redraw-execution-mode").waitFor();
  await togglePanel(page, "canvas", page.getByTestId("skill-canvas-page"));
  await previews(page);
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-dialog").waitFor();
  await page.keyboard.press("Escape");
  await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
}

/** Media elements, frames and workers alive, beside the heap figures. */
async function reading(page, cdp, name) {
  const heap = await measureHeap(cdp, name, SNAPSHOTS);
  const elements = await page.evaluate(() => ({
    media: document.querySelectorAll("video, audio").length,
    frames: document.querySelectorAll("iframe").length,
  }));
  const { targetInfos } = await cdp.send("Target.getTargets");
  const workers = targetInfos.filter((t) => t.type === "worker").length;
  return { ...heap, ...elements, workers };
}

async function run(pageRoot) {
  const { page, cdp, close } = await startJourneyPage({ pageRoot });
  const readings = {};
  try {
    await plainChat(page);
    readings.start = await reading(page, cdp, "start");
    await journey(page);
    await plainChat(page);
    readings.journey = await reading(page, cdp, "journey");
    for (let i = 0; i < CYCLES; i++) await dramaCanvas(page);
    await plainChat(page);
    readings.canvas = await reading(page, cdp, "canvas-cycles");
    for (let i = 0; i < CYCLES; i++) await previews(page);
    await plainChat(page);
    readings.previews = await reading(page, cdp, "preview-cycles");
  } finally {
    await close();
  }
  return readings;
}

const mb = (bytes) => (bytes / 1024 / 1024).toFixed(2);
const times = (a, b) => (b / a).toFixed(2);
function report(label, r) {
  console.log(`${label}:`);
  for (const [name, x] of Object.entries(r)) {
    console.log(
      `  ${name.padEnd(8)} heap ${mb(x.heap)} MB (own ${mb(x.own)}, code ${mb(x.code)}); ` +
        `own ${times(r.start.own, x.own)}x the start; nodes ${x.nodes}, listeners ${x.listeners}, ` +
        `media ${x.media}, frames ${x.frames}, workers ${x.workers}`,
    );
  }
  for (const [from, to] of [
    ["start", "journey"],
    ["journey", "canvas"],
    ["canvas", "previews"],
  ]) {
    const grown = kindGrowth(r[from], r[to], 8)
      .map((k) => `${k.kind} +${(k.bytes / 1024).toFixed(0)} kB (${k.count})`)
      .join("; ");
    console.log(`  grew ${from} -> ${to}: ${grown}`);
  }
}

if (SNAPSHOTS) mkdirSync(SNAPSHOTS, { recursive: true });
const runs = [];
if (BASELINE) runs.push(["baseline", await run(resolve(BASELINE))]);
runs.push(["this build", await run()]);
console.log(`${CYCLES} cycles each of the drama canvas and of the previews`);
for (const [label, r] of runs) report(label, r);
const final = runs.at(-1)[1];
const journeyRatio = final.journey.own / final.start.own;
const cycleGrowth = final.previews.own / final.journey.own;
console.log(
  `back on the plain chat: ${journeyRatio.toFixed(2)}x the start (goal ${JOURNEY_BUDGET}x); ` +
    `after ${2 * CYCLES} open/close cycles: ${cycleGrowth.toFixed(2)}x the journey's end`,
);
process.exitCode = journeyRatio > JOURNEY_BUDGET ? 1 : 0;
