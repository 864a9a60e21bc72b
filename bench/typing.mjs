// What a key costs in the page's text fields, against a bare field of the
// same kind in the same headless Chromium (a key in a bare <input> alone
// costs more main thread than in a bare <textarea>): the chat composer on an
// empty conversation and on one of 500 messages, the new-project dialog's
// name, and the schedule-task dialog's name and prompt. Each field gets TEXT
// typed ROUNDS times (real key events through the DevTools protocol),
// alternating with the bare field; per key are read the wall time of the
// typing and the main thread's busy time (scripts, style, layout, paint: the
// DevTools protocol's TaskDuration), as medians. Goal: at most 1.3 times the
// bare field in both.
// Usage: (cd frontend && npm run build) && node bench/typing.mjs
// MV_BENCH_BASELINE=DIR runs the same on another build of the page (e.g. the
// frontend/dist of the main branch) in the same run, for before/after ratios.
// MV_BENCH_PAGE=DIR measures that build of the page instead of frontend/dist.
// MV_BENCH_ROUNDS sets the rounds (7). With MV_BENCH_PROFILE=1 a trace of one
// more round of each field and of the bare field is summed up too.
import { resolve } from "node:path";
import { serveDist } from "../frontend/e2e/harness.mjs";
import { chatHost, openMockConversation } from "./mock_desktop.mjs";
import { startTrace } from "./trace.mjs";

const ROUNDS = Number(process.env.MV_BENCH_ROUNDS ?? 7);
const BASELINE = process.env.MV_BENCH_BASELINE;
const TEXT =
  "Make the opening shot wider, keep the harbour lights and cut to the crew";
const GOAL = 1.3;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function busySeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value;
}

/** Types TEXT into an empty field once; the wall and busy milliseconds per key. */
async function typeOnce(page, cdp, field) {
  await field.click();
  await page.keyboard.press("ControlOrMeta+a");
  await page.keyboard.press("Backspace");
  // Whatever the last round left (a draft's save, a frame) settles first.
  await page.waitForTimeout(500);
  const busy = await busySeconds(cdp);
  const started = performance.now();
  await page.keyboard.type(TEXT);
  const wall = performance.now() - started;
  // The frame the last key asked for belongs to the typing too.
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => setTimeout(done))),
  );
  const busyMs = ((await busySeconds(cdp)) - busy) * 1000;
  const value = await field.inputValue();
  if (value !== TEXT)
    throw new Error(`typed "${TEXT}", the field holds "${value}"`);
  return { wall: wall / TEXT.length, busy: busyMs / TEXT.length };
}

const BARE = {
  textarea: "<textarea rows=4 cols=80></textarea>",
  input: "<input size=80>",
};

/** A bare field of the kind (textarea, input) in a page of its own in the same browser. */
async function bareField(context, kind) {
  const page = await context.newPage();
  await page.setContent(`<!doctype html>${BARE[kind]}`);
  return { page, field: page.locator(kind) };
}

/** ROUNDS of the field against the bare field, alternating. */
async function compare(context, target) {
  const kind = await target.field.evaluate((el) => el.localName);
  const bare = await bareField(context, kind);
  const bareCdp = await context.newCDPSession(bare.page);
  const cdp = await context.newCDPSession(target.page);
  await bareCdp.send("Performance.enable");
  await cdp.send("Performance.enable");
  const own = [];
  const base = [];
  // One unmeasured round each, so that first-use costs stay out.
  await typeOnce(bare.page, bareCdp, bare.field);
  await typeOnce(target.page, cdp, target.field);
  for (let i = 0; i < ROUNDS; i++) {
    base.push(await typeOnce(bare.page, bareCdp, bare.field));
    own.push(await typeOnce(target.page, cdp, target.field));
  }
  if (process.env.MV_BENCH_PROFILE)
    for (const [label, { page, field }, session] of [
      [target.name, target, cdp],
      [`bare ${kind}`, bare, bareCdp],
    ]) {
      const trace = await startTrace(page, label);
      await typeOnce(page, session, field);
      await trace.stop({ slowTaskMs: 10 });
    }
  await bare.page.close();
  const pick = (list, key) => median(list.map((r) => r[key]));
  return {
    kind,
    wall: pick(own, "wall"),
    busy: pick(own, "busy"),
    bareWall: pick(base, "wall"),
    bareBusy: pick(base, "busy"),
  };
}

async function composerCase(server, messages) {
  const { host } = chatHost(messages, false);
  const { browser, page } = await openMockConversation(server, host, {
    project: "Bench",
    conversation: "Long chat",
  });
  if (messages > 0) await page.getByTestId("chat-transcript").waitFor();
  return {
    browser,
    targets: [
      {
        name: `composer, ${messages} messages`,
        page,
        field: page.getByTestId("chat-composer-input"),
      },
    ],
  };
}

async function dialogCase(server) {
  const { host } = chatHost(20, false);
  const h = host.handlers;
  h.scheduled_task_list = () => ({ tasks: [] });
  h.scheduled_task_list_runs = () => [];
  const { browser, page } = await openMockConversation(server, host, {
    project: "Bench",
    conversation: "Long chat",
  });
  const newProject = await browser.context.newPage();
  await newProject.goto(page.url());
  const schedule = page;
  await schedule.getByTestId("sidebar-schedules").click();
  await schedule.getByTestId("schedule-add").click();
  const dialog = schedule.getByTestId("schedule-task-dialog");
  await dialog.waitFor();
  await newProject.getByTestId("sidebar-new-project").click();
  return {
    browser,
    targets: [
      {
        name: "schedule dialog, name",
        page: schedule,
        field: dialog.locator('input[name="taskName"]'),
      },
      {
        name: "schedule dialog, prompt",
        page: schedule,
        field: dialog.locator('textarea[name="prompt"]'),
      },
      {
        name: "new-project dialog, name",
        page: newProject,
        field: newProject.locator('input[name="projectName"]'),
      },
    ],
  };
}

async function measureBuild(root) {
  const server = await serveDist(root);
  const results = [];
  try {
    for (const open of [
      () => composerCase(server, 0),
      () => composerCase(server, 500),
      () => dialogCase(server),
    ]) {
      const { browser, targets } = await open();
      try {
        for (const target of targets)
          results.push({
            name: target.name,
            ...(await compare(browser.context, target)),
          });
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
  }
  return results;
}

const ratio = (a, b) => (a / b).toFixed(2);
const PAGE = process.env.MV_BENCH_PAGE;
const builds = [["this build", PAGE ? resolve(PAGE) : undefined]];
if (BASELINE) builds.unshift(["baseline", resolve(BASELINE)]);
const measured = [];
for (const [label, root] of builds)
  measured.push([label, await measureBuild(root)]);

console.log(`${TEXT.length} keys per round, ${ROUNDS} rounds, medians per key`);
let over = false;
for (const [label, results] of measured) {
  console.log(`${label}:`);
  for (const r of results) {
    const wall = r.wall / r.bareWall;
    const busy = r.busy / r.bareBusy;
    if (label === "this build" && (wall > GOAL || busy > GOAL)) over = true;
    console.log(
      `  ${r.name}: wall ${r.wall.toFixed(2)} ms (bare ${r.kind} ${r.bareWall.toFixed(2)}) = ${ratio(r.wall, r.bareWall)}x; ` +
        `main thread ${r.busy.toFixed(2)} ms (bare ${r.bareBusy.toFixed(2)}) = ${ratio(r.busy, r.bareBusy)}x`,
    );
  }
}
if (BASELINE) {
  const [[, before], [, after]] = measured;
  console.log(
    "this build against the baseline (as ratios to each one's bare field):",
  );
  for (let i = 0; i < after.length; i++) {
    const b = before[i];
    const a = after[i];
    console.log(
      `  ${a.name}: wall ${ratio(b.wall, b.bareWall)}x -> ${ratio(a.wall, a.bareWall)}x; main thread ${ratio(b.busy, b.bareBusy)}x -> ${ratio(a.busy, a.bareBusy)}x`,
    );
  }
}
console.log(
  `goal: at most ${GOAL}x the bare field${over ? " - NOT MET" : " - met"}`,
);
process.exitCode = over ? 1 : 0;
