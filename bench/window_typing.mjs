// What a key costs the program's processes in its real window (WebKitGTK
// under a virtual display, `--automation`), held against a bare text area in
// the same kind of window (bench_bare_text_window: the program's GTK host,
// view, main-window configuration and security policy, with a page that
// holds a text area alone, given the composer's size and place). The
// program signs in and opens a plain chat; the X server's keyboard (xdotool,
// XTest) types TEXT into the composer, a key every 30 ms, and the same into
// the bare text area. Each window has a virtual display of its own, all run
// at once and the rounds alternate between them, so that a load on the
// machine falls on each alike; the bench raises its own priority (and so its
// children's) where it may, as a shared machine is rarely quiet.
// Per key are read the CPU time of the main process and of WebKit's web
// process (utime + stime from /proc), less what each spends at its idle rate
// (measured just before, with no key typed: the caret blinking and the
// like), as medians of ROUNDS rounds; the ratio to the bare text area is the
// median of each round's pair. Idle is the share of a core each takes while
// nothing is typed. Lag is how long after its key's keydown (the event's
// time stamp, which WebKit takes from the key's own time) the page sees each
// input event: the median of each round's median. Keys per frame tells how
// far a load ran keys together into one frame (1 on a quiet machine); the
// web process per frame drawn is what a key costs when each has its frame.
// Goal: the composer's web process at most 1.3 times the bare text area's.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service bench_bare_text_window
//   && node bench/window_typing.mjs
// MV_BENCH_BASELINE=PATH types into another build of the program (e.g. the
// main branch's mirevak-vorn) too, in the same rounds, for before/after
// ratios. MV_BENCH_ROUNDS sets the rounds (7). With the tests' plain WebKitGTK
// window built (mv_plain_web_window), the same text area in it is typed into
// too, to show what the program's kind of window itself adds.
// MV_BENCH_PERF=DIR records each web process with perf while it is typed
// into (DIR/<name>-<round>.data; `perf report -i ... --sort dso`).
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { loadavg, setPriority } from "node:os";
import {
  nativeBinary,
  startMemberService,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import { processTree, SIGN_IN, startWindow } from "./lib/window.mjs";
import {
  plainWindowBinary,
  startBareTextWindow,
  startPlainWindow,
} from "./lib/plain_window.mjs";
import { prepareProjects } from "./journey_projects.mjs";

const ROUNDS = Number(process.env.MV_BENCH_ROUNDS ?? 7);
const BASELINE = process.env.MV_BENCH_BASELINE;
const PERF = process.env.MV_BENCH_PERF;
const BUDGET = 1.3;
const TEXT =
  "make the opening shot wider, keep the harbour lights and cut to the crew";
const TICKS = 100; // clock ticks per second (_SC_CLK_TCK on Linux)
// Listens in the page: each input event's lag after the keydown that made
// it (`__keyLags`), and the frames drawn after input (`__inputFrames`), so
// that the keys per frame tell how much the machine's load ran keys together.
const INPUT_SCRIPT = `
if (!globalThis.__keyLags) {
  let down = 0;
  let frame = 0;
  const lags = (globalThis.__keyLags = []);
  globalThis.__inputFrames = 0;
  addEventListener("keydown", (event) => { down = event.timeStamp; }, true);
  addEventListener("input", () => {
    if (!frame) frame = requestAnimationFrame(() => { frame = 0; globalThis.__inputFrames += 1; });
    if (!down) return;
    lags.push(performance.now() - down);
    down = 0;
  }, true);
}`;

// Rounds left out (NaN) do not count.
const median = (values) => {
  const counted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return counted.length ? counted[Math.floor(counted.length / 2)] : NaN;
};
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const load = () => loadavg()[0].toFixed(1);

/** CPU milliseconds of the main process and of the web processes below it. */
function cpu(root) {
  const used = { main: 0, web: 0 };
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ms = ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS;
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (pid === root) used.main += ms;
      else if (name.startsWith("WebKitWebProces")) used.web += ms;
    } catch {
      // Gone meanwhile.
    }
  }
  return used;
}

/** Where the window of `pid` is on the screen, once it shows. */
async function windowOrigin(pid, env) {
  for (let attempt = 0; ; attempt++) {
    try {
      const window = execFileSync(
        "xdotool",
        ["search", "--onlyvisible", "--pid", String(pid)],
        { env },
      )
        .toString()
        .trim()
        .split("\n")[0];
      const shell = execFileSync(
        "xdotool",
        ["getwindowgeometry", "--shell", window],
        { env },
      ).toString();
      const [x, y] = ["X", "Y"].map((k) =>
        Number(new RegExp(`^${k}=(\\d+)`, "m").exec(shell)[1]),
      );
      return { x, y };
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(200);
    }
  }
}

/**
 * A window ready to be typed into: its field clicked with the X pointer and
 * the listeners in its page. `page` runs a script in it (with the window
 * tests' helpers); `field` selects the text area. Answers the field's box too.
 */
async function readyToType(name, pid, display, page, field) {
  const env = { ...process.env, DISPLAY: display };
  const selector = JSON.stringify(field);
  const box = await page(`
const input = await until("the text area", () => q(${selector}));
const { left, top, width, height } = input.getBoundingClientRect();
return { left, top, width, height };`);
  const origin = await windowOrigin(pid, env);
  // A key's release that comes late on a loaded machine would repeat the key.
  // Set while the window is open: the server resets it when its last client goes.
  execFileSync("xset", ["r", "off"], { env });
  const [x, y] = [
    origin.x + box.left + Math.min(40, box.width / 2),
    origin.y + box.top + box.height / 2,
  ].map((v) => String(Math.round(v)));
  // A click a loaded machine's window was not ready for is given again.
  const focused = `return document.hasFocus() && document.activeElement === q(${selector});`;
  for (let attempt = 0; ; attempt++) {
    execFileSync("xdotool", ["mousemove", x, y, "click", "1"], { env });
    await sleep(300);
    if (await page(focused)) break;
    if (attempt > 20)
      throw new Error(
        `${name}: its text area takes no focus (clicked at ${x},${y}; ` +
          JSON.stringify(
            await page(
              `const r = q(${selector}).getBoundingClientRect(); return [document.hasFocus(), document.activeElement?.tagName, innerWidth, innerHeight, r.left, r.top, r.width, r.height, document.elementFromPoint(r.left + 5, r.top + 5)?.tagName];`,
            ),
          ) +
          ")",
      );
  }
  await page(`${INPUT_SCRIPT}\nreturn null;`);
  return {
    name,
    pid,
    env,
    box,
    rounds: {
      main: [],
      web: [],
      idleMain: [],
      idleWeb: [],
      lag: [],
      keysPerFrame: [],
    },
    clear: () => page(`fill(q(${selector}), ""); return null;`),
    // On a loaded machine the last keys may still be on their way.
    check: async () => {
      const value = await page(`
const input = q(${selector});
const end = Date.now() + 10000;
while (input.value !== ${JSON.stringify(TEXT)} && Date.now() < end) await sleep(50);
return input.value;`);
      // A key lost or doubled on a machine under load is told, and the
      // round is left out.
      if (value !== TEXT)
        console.warn(`${name} holds ${JSON.stringify(value)}`);
      return value === TEXT;
    },
    seen: () => page(`return { lags: __keyLags, frames: __inputFrames };`),
  };
}

/** perf recording the web process below `root` until `stop()`. */
function record(root, file) {
  const web = processTree(root).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith(
        "WebKitWebProces",
      );
    } catch {
      return false;
    }
  });
  const perf = spawn(
    "perf",
    [
      "record",
      "-q",
      "-e",
      "cpu-clock:u",
      "-F",
      "1999",
      "-g",
      "-p",
      String(web),
      "-o",
      file,
    ],
    { stdio: "ignore" },
  );
  const ended = new Promise((done) => perf.once("close", done));
  return async () => {
    // perf may have ended already (a process it could not attach to).
    perf.kill("SIGINT");
    await ended;
  };
}

/** One round of TEXT typed into `subject`, its figures added to its rounds. */
async function typeRound(subject, round) {
  const { pid, env, rounds } = subject;
  await subject.clear();
  await sleep(1000);
  // A quiet spell first, as long as the typing takes, for the idle rate.
  const quietFrom = cpu(pid);
  const quietMs = TEXT.length * 30 + 1000;
  await sleep(quietMs);
  const before = cpu(pid);
  const seenBefore = await subject.seen();
  const stopPerf = PERF
    ? record(pid, join(PERF, `${subject.name}-${round}.data`))
    : null;
  const started = Date.now();
  execFileSync("xdotool", ["type", "--delay", "30", TEXT], { env });
  // Until the field holds the text, and what it set off has settled.
  const held = await subject.check();
  await sleep(500);
  const typed = cpu(pid);
  await stopPerf?.();
  const spent = Date.now() - started;
  const seen = await subject.seen();
  const roundLags = seen.lags.slice(seenBefore.lags.length);
  rounds.lag.push(roundLags.length ? median(roundLags) : NaN);
  rounds.keysPerFrame.push(
    roundLags.length / (seen.frames - seenBefore.frames),
  );
  for (const part of ["main", "web"]) {
    const idleRate = (before[part] - quietFrom[part]) / quietMs;
    rounds[part === "main" ? "idleMain" : "idleWeb"].push(idleRate);
    rounds[part].push(
      held
        ? (typed[part] - before[part] - idleRate * spent) / TEXT.length
        : NaN,
    );
  }
}

/** The program on `display`, signed in on the plain chat. */
async function openProgram(name, binary, display, members) {
  const { native, page } = await startWindow({
    binary,
    display,
    env: members.env,
    prepare: prepareProjects,
  });
  await page(SIGN_IN);
  await page(`
await openProject("Plain");
(await until("the chat", () => withText('[data-testid="project-conversation-row"]', "Plain chat")?.querySelector("button"))).click();
await until("the composer", () => q('[data-testid="chat-composer-input"]'));`);
  const subject = await readyToType(
    name,
    native.pid,
    display,
    page,
    '[data-testid="chat-composer-input"]',
  );
  return { ...subject, stop: () => native.stop() };
}

// The window tests' helpers (until, q, fill, sleep) for the bare pages.
const HELPERS = readFileSync(
  new URL("../tests/gtk/page_helpers.js", import.meta.url),
  "utf8",
);

/**
 * A bare text area in a window started by `start(display)`, given the
 * composer's box (the same size at the same place) and typed into as it is.
 */
async function openBare(name, start, display, box) {
  const window = await start(display);
  const page = async (script) => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await window.page(`${HELPERS}\n${script}`);
      } catch (error) {
        // Asked before its page was there.
        if (attempt > 50) throw error;
        await sleep(200);
      }
    }
  };
  // A script may run in a document that the page's load then replaces: the
  // box is given again until it has held for a second.
  const place = `
const area = document.querySelector("textarea") ?? document.body.appendChild(document.createElement("textarea"));
const placed = "position: fixed; margin: 0px; box-sizing: border-box; " +
  "left: ${box.left}px; top: ${box.top}px; width: ${box.width}px; height: ${box.height}px;";
if (area.style.cssText === placed) return true;
area.style.cssText = placed;
return false;`;
  for (let attempt = 0; !(await page(place)); attempt++) {
    if (attempt > 20) throw new Error(`${name}: its text area keeps no box`);
    await sleep(1000);
  }
  const subject = await readyToType(
    name,
    window.pid,
    display,
    page,
    "textarea",
  );
  return { ...subject, stop: () => window.stop() };
}

try {
  setPriority(-10);
} catch {
  // Not allowed here: the load shows in the keys per frame.
}
const displays = [];
const subjects = [];
const members = await startMemberService();
const loadBefore = load();
try {
  const programs = [["composer", nativeBinary()]];
  if (BASELINE) programs.push(["baseline", BASELINE]);
  for (const [name, binary] of programs) {
    displays.push(await startXvfb());
    subjects.push(
      await openProgram(name, binary, displays.at(-1).name, members),
    );
  }
  const { box } = subjects[0];
  if (existsSync(plainWindowBinary())) {
    displays.push(await startXvfb());
    subjects.push(
      await openBare("plain", startPlainWindow, displays.at(-1).name, box),
    );
  }
  displays.push(await startXvfb());
  subjects.push(
    await openBare("bare", startBareTextWindow, displays.at(-1).name, box),
  );
  await sleep(1000);
  for (let round = 0; round < ROUNDS; round++) {
    // Turn about, so that neither always comes first after the other.
    const order = round % 2 ? [...subjects].reverse() : subjects;
    for (const subject of order) await typeRound(subject, round);
  }
} finally {
  for (const subject of subjects) await subject.stop();
  await members.stop();
  for (const display of displays) await display.stop();
}
const loadAfter = load();
const bare = subjects.at(-1);
// A load runs keys together into fewer frames, and a frame costs much the
// same however many keys it shows: the web process per frame drawn is also
// told, which is what each key costs on a quiet machine (a frame a key).
for (const s of subjects)
  s.rounds.webPerFrame = s.rounds.web.map(
    (web, i) => web * s.rounds.keysPerFrame[i],
  );
for (const s of subjects) {
  const m = (key) => median(s.rounds[key]);
  // The ratio of each round's pair: both were typed into within seconds.
  const toBare = (key) => {
    const paired = s.rounds[key].map((v, i) => v / bare.rounds[key][i]);
    return `${median(paired).toFixed(2)}x (rounds ${paired.map((r) => r.toFixed(2)).join(" ")})`;
  };
  console.log(
    `${s.name.padEnd(9)} per key: main ${m("main").toFixed(2)} ms CPU, web ${m("web").toFixed(2)} ms CPU ` +
      `(rounds ${s.rounds.web.map((v) => v.toFixed(1)).join(" ")}); ` +
      `web per frame ${m("webPerFrame").toFixed(1)} ms CPU, keys per frame ${m("keysPerFrame").toFixed(2)}; ` +
      `idle: main ${(m("idleMain") * 100).toFixed(1)} %, web ${(m("idleWeb") * 100).toFixed(1)} % of a core; ` +
      `key to input ${m("lag").toFixed(1)} ms` +
      (s === bare
        ? ""
        : `\n          web to bare: per key ${toBare("web")}, per frame ${toBare("webPerFrame")}; budget ${BUDGET}x`),
  );
}
if (BASELINE) {
  const [now, base] = subjects;
  const ratio = (key) =>
    (median(now.rounds[key]) / median(base.rounds[key])).toFixed(2);
  console.log(
    `ratio composer/baseline: main per key ${ratio("main")}, web per key ${ratio("web")}, ` +
      `web per frame ${ratio("webPerFrame")}, main idle ${ratio("idleMain")}`,
  );
}
console.log(`load average (1 min): ${loadBefore} before, ${loadAfter} after`);
