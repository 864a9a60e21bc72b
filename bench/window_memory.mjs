// The whole program's memory in its real window (WebKitGTK under a virtual
// display, `--automation`), as the system counts it: the proportional set
// size (PSS, /proc/<pid>/smaps_rollup) of the program and of every process
// it started (WebKit's web and network processes), read at the sign-in page,
// on a plain chat after signing in, back on that chat after a journey (a
// drama project's workbench and canvas, a redraw project's workbench and
// canvas, the previews of a text, a JSON table, a picture, a video and an
// HTML page), and after the drama canvas and the previews were opened and
// closed CYCLES times more. The page is driven by scripts run in the window.
// Goal: back on the plain chat, after the journey and after the cycles,
// within 1.3 times the sign-in page (which is
// what a minimal WebKitGTK window showing the same page takes, within a few
// MB), and no growth with the cycles.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service
//   && node bench/window_memory.mjs       (MV_BENCH_CYCLES sets the cycles, 20)
// MV_BENCH_BASELINE=PATH takes the same readings of another build of the
// program (e.g. the main branch's mirevak-vorn) after this one, for ratios.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  nativeBinary,
  repoRoot,
  startMemberService,
  startNative,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import { preparePreviews, prepareProjects } from "./journey_projects.mjs";

const CYCLES = Number(process.env.MV_BENCH_CYCLES ?? 20);
const BUDGET = 1.3;
const BASELINE = process.env.MV_BENCH_BASELINE;
const skills = join(repoRoot, "tests", "fixtures", "skills");

// Prepended to every script: waiting on the page and pressing its controls.
const HELPERS = `
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const until = async (what, probe, ms = 120000) => {
  for (const end = Date.now() + ms; ; await sleep(50)) {
    const found = await probe();
    if (found) return found;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
  }
};
const q = (selector) => document.querySelector(selector);
const withText = (selector, text) => [...document.querySelectorAll(selector)].find((el) => el.textContent.includes(text));
const press = async (what, find) => (await until(what, () => { const el = find(); return el && !el.disabled && el; })).click();
const fill = (input, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const gone = (what, selector) => until(what, () => !q(selector));
const newChatIn = (name) => press("a new chat in " + name, () => q('[aria-label="在 ' + name + ' 中新建会话"]'));
const openConversation = async (project, title) => {
  const row = await until("the project " + project, () => withText('[data-testid="project-row"]', project));
  const expand = row.querySelector("button[aria-expanded]");
  if (expand && expand.getAttribute("aria-expanded") !== "true") expand.click();
  await press("the conversation " + title, () => withText('[data-testid="project-conversation-row"]', title)?.querySelector("button"));
};
const toggle = async (panel, shown) => {
  await press("the " + panel + " button", () => q('[data-testid="panel-action-' + panel + '"]'));
  await until("the " + panel, () => q(shown));
  await press("the " + panel + " button", () => q('[data-testid="panel-action-' + panel + '"]'));
  await gone("the " + panel + " closed", shown);
};
const settled = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
`;

// Signing in reloads the page: the script runs again and finds the desktop.
const SIGN_IN = `
await until("the sign-in page or the desktop", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]') || q('[data-testid="desktop-sidebar"]'));
if (!q('[data-testid="desktop-sidebar"]')) {
  const startup = q('[data-testid="startup-resources-screen"]');
  if (startup) (await until("the way past the start-up checks", () => withText("button", "继续进入"))).click();
  await until("the filled form", async () => {
    if (q('input[name="account"]').value !== "mira") fill(q('input[name="account"]'), "mira");
    if (q('input[name="password"]').value !== "secret-pass") fill(q('input[name="password"]'), "secret-pass");
    if (!q('[data-testid="login-consent"]').checked) q('[data-testid="login-consent"]').click();
    await sleep(100);
    return !q('[data-testid="login-submit"]').disabled;
  });
  q('[data-testid="login-submit"]').click();
}
await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));
`;

const PLAIN_CHAT = `
await openConversation("Plain", "Plain chat");
await until("the composer", () => q('[data-testid="chat-composer-input"]'));
await settled();
`;

const DRAMA_CANVAS = `
await newChatIn("Drama");
await toggle("canvas", '[data-testid="skill-canvas-page"]');
`;

const PREVIEWS = `
await openConversation("Previews", "Files");
const link = (name) => until("the link " + name, () => [...document.querySelectorAll('[data-testid="message-text"] *')].find((el) => el.children.length === 0 && el.textContent.trim() === name));
for (const [name, shown] of [["notes", "workspace-inspector-text"], ["shots", "json-preview-viewer"], ["picture", "workspace-image"], ["clip", "workspace-video"]]) {
  (await link(name)).click();
  await until(name + " shown", () => q('[data-testid="' + shown + '"]'));
  await press("the inspector's close", () => q('[data-testid="workspace-inspector-close"]'));
  await gone("the inspector closed", '[data-testid="workspace-inspector"]');
}
await press("the HTML preview", () => q('[data-testid="html-preview-button"]'));
await until("the HTML preview", () => q('[data-testid="html-preview-panel"]'));
await press("the HTML preview's close", () => q('[data-testid="html-preview-close"]'));
await gone("the HTML preview closed", '[data-testid="html-preview-panel"]');
`;

const JOURNEY = `
await newChatIn("Drama");
await toggle("workbench", '[data-testid="right-panel-title-bar"]');
${DRAMA_CANVAS}
await newChatIn("Redraw");
await until("the redraw workbench", () => q('[data-testid="redraw-execution-mode"]'));
await toggle("canvas", '[data-testid="skill-canvas-page"]');
${PREVIEWS}
`;

/** The program's process and every process below it. */
function processTree(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(
        Number(name),
        Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]),
      );
    } catch {
      // The process ended while the table was read.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++)
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

/** PSS in MB by process name, summed over the program's tree. */
function pss(root) {
  const byName = {};
  for (const pid of processTree(root)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const kb = Number(
        /^Pss:\s+(\d+)/m.exec(
          readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"),
        )[1],
      );
      byName[name] = (byName[name] ?? 0) + kb / 1024;
    } catch {
      // Gone meanwhile.
    }
  }
  const total = Object.values(byName).reduce((a, b) => a + b, 0);
  return { total, byName };
}

/** The readings of one build of the program, through the whole journey. */
async function journey(binary, display, members) {
  process.env.MV_NATIVE_BINARY = binary;
  const native = await startNative({
    args: ["--automation"],
    env: {
      ...members.env,
      DISPLAY: display,
      GDK_BACKEND: "x11",
      MIREVAK_RESOURCE_DIR: skills,
    },
  });
  const readings = [];
  try {
    await prepareProjects(native);
    await preparePreviews(native);
    await native.call("plugin:window|show", { label: "main" });
    // A script whose document went away (the page reloaded) runs again.
    const page = async (script, attempt = 0) => {
      try {
        return await native.call("automation_run_page_script", {
          label: "main",
          script: HELPERS + script,
        });
      } catch (error) {
        if (attempt > 5 || !/no longer reachable/.test(error.message))
          throw error;
        return page(script, attempt + 1);
      }
    };
    // The page's own memory settles a moment after each step; the reading
    // waits for the collector the same way for every stage.
    const read = async (name) => {
      await new Promise((done) => setTimeout(done, 3000));
      readings.push({ name, ...pss(native.pid) });
    };
    await page(
      `await until("the sign-in page", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]'));`,
    );
    await read("sign-in page");
    await page(SIGN_IN + PLAIN_CHAT);
    await read("plain chat");
    await page(JOURNEY + PLAIN_CHAT);
    await read("after the journey");
    for (let i = 0; i < CYCLES; i++) await page(DRAMA_CANVAS);
    await page(PLAIN_CHAT);
    await read(`+${CYCLES} canvas cycles`);
    for (let i = 0; i < CYCLES; i++) await page(PREVIEWS);
    await page(PLAIN_CHAT);
    await read(`+${CYCLES} preview cycles`);
  } finally {
    await native.stop();
  }
  return readings;
}

const display = await startXvfb();
const members = await startMemberService();
const runs = [];
try {
  runs.push({
    name: "this build",
    readings: await journey(nativeBinary(), display.name, members),
  });
  if (BASELINE)
    runs.push({
      name: "baseline",
      readings: await journey(BASELINE, display.name, members),
    });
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
  }
  const worst = Math.max(...readings.slice(2).map((r) => r.total)) / base;
  console.log(
    `  back on the plain chat after the journey and the cycles: at most ${worst.toFixed(2)}x the sign-in page ` +
      `(goal ${BUDGET}x); after the cycles: ${(readings.at(-1).total / readings[2].total).toFixed(2)}x the journey's end`,
  );
  if (name === "this build") over = worst > BUDGET;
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
