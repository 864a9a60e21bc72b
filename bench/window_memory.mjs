// The whole program's memory in its real window (WebKitGTK under a virtual
// display, `--automation`), as the system counts it: the proportional set
// size (PSS, /proc/<pid>/smaps_rollup) of the program and of every process
// it started (WebKit's web and network processes), read at the sign-in page,
// on a plain chat after signing in, back on that chat after a journey (a
// drama project's workbench and canvas, a redraw project's workbench and
// canvas, the previews of a text, a JSON table, a picture, a video and an
// HTML page), and after the drama canvas (each time in a new chat) and the
// previews were opened and closed CYCLES times more, and then the canvas
// CYCLES times in one chat (its own share, without the new chats). The page
// is driven by scripts run in the window.
// Goal: back on the plain chat, after the journey and after the cycles,
// within 1.3 times the same program signed in on that chat before the
// journey (read in the same run), and no growth with the cycles.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service mv_plain_web_window
//   && node bench/window_memory.mjs       (MV_BENCH_CYCLES sets the cycles, 20;
// MV_BENCH_SETTLE the idle seconds before each reading, 30)
// MV_BENCH_BASELINE=PATH takes the same readings of another build of the
// program (e.g. the main branch's mirevak-vorn) after this one, for ratios.
// MV_BENCH_MAPPINGS=1 also shows the web process's PSS by kind of mapping
// (anonymous, heap, libraries, shared memory, ...) at each reading.
// Beside the program, the tests' bare WebKitGTK window (bench/lib/plain_window.mjs)
// mounts and removes the canvas's own markup, as the program's page had it
// (the same elements, without the program's script or styles), as many
// times, read the same way: its growth per cycle is what WebKit alone keeps
// after that much DOM churn, so that the program's figure says what is ours.
// MV_BENCH_HEAP=1 also reads the page's script heap after full collections
// (through WebKit's remote inspector on loopback; Node 20 needs
// --experimental-websocket): what the page itself keeps, beside the rest
// of the web process as WebKit counts it. The collections it forces lower
// the later readings.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  nativeBinary,
  repoRoot,
  startMemberService,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import {
  processTree,
  pss,
  SIGN_IN,
  PLAIN_CHAT,
  startWindow,
} from "./lib/window.mjs";
import {
  addConversation,
  preparePreviews,
  prepareProjects,
} from "./journey_projects.mjs";
import { connectScriptHeap, inspectorEnv } from "./lib/script_heap.mjs";
import { startPlainWindow } from "./lib/plain_window.mjs";
import { previewScript } from "./lib/preview_steps.mjs";

const CYCLES = Number(process.env.MV_BENCH_CYCLES ?? 20);
const SETTLE = Number(process.env.MV_BENCH_SETTLE ?? 30);
const BUDGET = 1.3;
const BASELINE = process.env.MV_BENCH_BASELINE;
const MAPPINGS = process.env.MV_BENCH_MAPPINGS === "1";
const HEAP = process.env.MV_BENCH_HEAP === "1";
const skills = join(repoRoot, "tests", "fixtures", "skills");

// Page helpers of the journey, put before its scripts.
const JOURNEY_HELPERS = `
const newChatIn = async (name) => {
  await press("a new chat in " + name, () => q('[aria-label="在 ' + name + ' 中新建会话"]'));
  await until("the composer", () => q('[data-testid="chat-composer-input"]'));
};
// A press while the panel is still coming up can be lost: the closing press
// waits for the panel to be shown and its button to say so.
const toggle = async (panel, shown) => {
  const button = '[data-testid="panel-action-' + panel + '"]';
  await press("the " + panel + " button", () => q(button));
  await until("the " + panel, () => q(shown) && q(button + '[aria-pressed="true"]'));
  await settled();
  await press("the " + panel + " button", () => q(button + '[aria-pressed="true"]'));
  await gone("the " + panel + " closed", shown);
};
`;

const DRAMA_CANVAS = `
await newChatIn("Drama");
await toggle("canvas", '[data-testid="skill-canvas-page"]');
`;

// The canvas opened and closed in one chat of the project: the canvas's
// own share of a cycle, without a new chat each time.
const DRAMA_CANVAS_ONE_CHAT = `
await openConversation("Drama", "Canvas");
// A press while the chat still switches can be lost.
await sleep(300);
await toggle("canvas", '[data-testid="skill-canvas-page"]');
`;

const PREVIEWS = previewScript();

// The canvas opened once more: the elements it adds to the page and its
// markup, for the bare window to mount as many times.
const CANVAS_MARKUP = `
await newChatIn("Drama");
const button = '[data-testid="panel-action-canvas"]';
await press("the canvas button", () => q(button));
await until("the canvas", () => q('[data-testid="skill-canvas-page"]') && q(button + '[aria-pressed="true"]'));
await settled();
const open = document.getElementsByTagName("*").length;
const canvas = q('[data-testid="skill-canvas-page"]');
const markup = canvas.outerHTML;
const own = canvas.getElementsByTagName("*").length + 1;
await press("the canvas button", () => q(button + '[aria-pressed="true"]'));
await gone("the canvas closed", '[data-testid="skill-canvas-page"]');
await settled();
return { added: open - document.getElementsByTagName("*").length, own, markup };
`;

// Each step a script of its own: a step's panel comes up after the page
// settled from the step before.
const JOURNEY = [
  `await newChatIn("Drama");
await toggle("workbench", '[data-testid="right-panel-title-bar"]');`,
  DRAMA_CANVAS,
  `await newChatIn("Redraw");
await until("the redraw workbench", () => q('[data-testid="redraw-execution-mode"]'));
await toggle("canvas", '[data-testid="skill-canvas-page"]');`,
  PREVIEWS,
];

/** PSS in MB of the web processes by kind of mapping, from /proc/<pid>/smaps. */
function webMappings(root) {
  const kinds = {};
  for (const pid of processTree(root)) {
    let text;
    try {
      if (
        !readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")
      )
        continue;
      text = readFileSync(`/proc/${pid}/smaps`, "utf8");
    } catch {
      continue; // Gone meanwhile.
    }
    let kind = "anonymous";
    for (const line of text.split("\n")) {
      const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (header) {
        const name = header[1];
        kind = !name
          ? "anonymous"
          : name.startsWith("[")
            ? name
            : /\.so[.\d]*$/.test(name)
              ? "libraries"
              : name.startsWith("/memfd:") || name.startsWith("memfd:")
                ? "memfd"
                : name.startsWith("/dev/")
                  ? name
                  : "other files";
        continue;
      }
      const pss = /^Pss:\s+(\d+)/.exec(line);
      if (pss) kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]) / 1024;
    }
  }
  return kinds;
}

/** The readings of one build of the program, through the whole journey. */
async function journey(binary, display, members) {
  const inspector = HEAP ? await inspectorEnv() : null;
  const { native, page } = await startWindow({
    binary,
    display,
    env: {
      ...members.env,
      MIREVAK_RESOURCE_DIR: skills,
      ...inspector?.env,
    },
    prepare: async (native) => {
      await prepareProjects(native);
      await preparePreviews(native);
      await addConversation(native, "Drama", "Canvas");
    },
  });
  const readings = [];
  let canvas = null;
  let heap = null;
  let step = 0;
  const run = (script) =>
    page(JOURNEY_HELPERS + script)
      .catch((error) => {
        throw new Error(`step ${step}: ${error.message}`);
      })
      .finally(() => step++);
  try {
    // WebKit gives memory back in the seconds after a step (collections,
    // caches, the allocators' return of freed pages): a reading is what the
    // program holds once it has been idle for SETTLE seconds, the same for
    // every stage.
    const read = async (name) => {
      await new Promise((done) => setTimeout(done, SETTLE * 1000));
      readings.push({
        name,
        ...pss(native.pid),
        mappings: MAPPINGS ? webMappings(native.pid) : null,
        heap: heap ? await heap.categories() : null,
      });
    };
    await run(
      `await until("the sign-in page", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]'));`,
    );
    if (inspector) heap = await connectScriptHeap(inspector.port);
    await read("sign-in page");
    await run(SIGN_IN + PLAIN_CHAT);
    await read("signed in, plain chat");
    for (const step of JOURNEY) await run(step);
    canvas = await run(CANVAS_MARKUP);
    await run(PLAIN_CHAT);
    await read("after the journey");
    for (let i = 0; i < CYCLES; i++) await run(DRAMA_CANVAS);
    await run(PLAIN_CHAT);
    await read(`+${CYCLES} canvas cycles`);
    for (let i = 0; i < CYCLES; i++) await run(PREVIEWS);
    await run(PLAIN_CHAT);
    await read(`+${CYCLES} preview cycles`);
    for (let i = 0; i < CYCLES; i++) await run(DRAMA_CANVAS_ONE_CHAT);
    await run(PLAIN_CHAT);
    await read(`+${CYCLES} canvas in one chat`);
  } finally {
    heap?.close();
    await native.stop();
  }
  return { readings, canvas };
}

/**
 * The bare window with `markup` mounted and removed a few times (as the
 * program's journey had the canvas open before its cycles) and settled, then
 * CYCLES times more, each shown for two frames, and settled again: its PSS
 * before and after those cycles.
 */
async function plainCycles(display, markup) {
  const plain = await startPlainWindow(display);
  const cycles = (count) =>
    plain.page(`
const markup = ${JSON.stringify(markup)};
const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
for (let i = 0; i < ${count}; i++) {
  const box = document.createElement("div");
  box.innerHTML = markup;
  document.body.append(box);
  await frame();
  await frame();
  box.remove();
  await frame();
}
return true;`);
  try {
    const settle = () => new Promise((done) => setTimeout(done, SETTLE * 1000));
    await cycles(3);
    await settle();
    const before = pss(plain.pid);
    await cycles(CYCLES);
    await settle();
    return { before, after: pss(plain.pid) };
  } finally {
    await plain.stop();
  }
}

const display = await startXvfb();
const members = await startMemberService();
const runs = [];
let plain = null;
try {
  runs.push({
    name: "this build",
    ...(await journey(nativeBinary(), display.name, members)),
  });
  if (BASELINE)
    runs.push({
      name: "baseline",
      ...(await journey(BASELINE, display.name, members)),
    });
  plain = await plainCycles(display.name, runs[0].canvas.markup);
} finally {
  await members.stop();
  await display.stop();
}

let over = false;
for (const { name, readings } of runs) {
  console.log(`${name}:`);
  const base = readings[0].total;
  const signedIn = readings[1].total;
  for (const r of readings) {
    const parts = Object.entries(r.byName)
      .map(([process, mb]) => `${process} ${mb.toFixed(0)}`)
      .join(", ");
    console.log(
      `  ${r.name.padEnd(20)} PSS ${r.total.toFixed(0)} MB = ${(r.total / base).toFixed(2)}x the sign-in page, ` +
        `${(r.total / signedIn).toFixed(2)}x the signed-in chat (${parts})`,
    );
    if (r.heap !== null)
      console.log(
        `    after full collections: script heap ${(r.heap.javascript / 1048576).toFixed(1)} MB, ` +
          `the rest as WebKit counts it ${(r.heap.other / 1048576).toFixed(1)} MB`,
      );
    if (r.mappings)
      console.log(
        "    web process by mapping: " +
          Object.entries(r.mappings)
            .sort((a, b) => b[1] - a[1])
            .filter(([, mb]) => mb >= 1)
            .map(([kind, mb]) => `${kind} ${mb.toFixed(0)}`)
            .join(", "),
      );
  }
  const worst = Math.max(...readings.slice(2).map((r) => r.total)) / signedIn;
  console.log(
    `  back on the plain chat after the journey and the cycles: at most ${worst.toFixed(2)}x the signed-in chat ` +
      `(goal ${BUDGET}x); after the cycles: ${(readings.at(-1).total / readings[2].total).toFixed(2)}x the journey's end`,
  );
  if (name === "this build") over = worst > BUDGET;
}
// Per cycle, in private memory (what no other process shares): the canvas
// cycles (a new chat in the drama project and its canvas opened and closed)
// beside the bare window mounting the canvas's markup as often, and the
// preview cycles (the five previews each opened and closed).
for (const { name, readings, canvas } of runs) {
  const perCycle = (before, after) => (after.own - before.own) / CYCLES;
  const ours = perCycle(readings[2], readings[3]);
  const bare = perCycle(plain.before, plain.after);
  console.log(
    `${name}, per canvas cycle: ${ours.toFixed(2)} MB (the canvas adds ${canvas.added} elements, ${canvas.own} its own); ` +
      `bare WebKitGTK mounting and removing the canvas's markup ${bare.toFixed(2)} MB ` +
      `(${plain.before.own.toFixed(0)} -> ${plain.after.own.toFixed(0)} MB over ${CYCLES} cycles); ` +
      `ours beyond WebKit's own: ${(ours - bare).toFixed(2)} MB; the canvas in one chat ${perCycle(readings[4], readings[5]).toFixed(2)} MB; ` +
      `per preview cycle: ${perCycle(readings[3], readings[4]).toFixed(2)} MB`,
  );
}
if (runs.length === 2) {
  const [now, before] = runs.map((run) => run.readings);
  console.log(
    "this build / baseline: " +
      now
        .map((r, i) => `${r.name} ${(r.total / before[i].total).toFixed(2)}`)
        .join(", "),
  );
}
process.exitCode = over ? 1 : 0;
