// What a key costs the program's processes in its real window (WebKitGTK
// under a virtual display, `--automation`): the program signs in, opens a
// plain chat and the X server's keyboard (xdotool, XTest) types TEXT into the
// composer, a key every 30 ms; per key are read the CPU time of the main
// process and of WebKit's web process (utime + stime from /proc), less what
// each spends at its idle rate (measured just before, with no key typed: the
// caret blinking and the like), as medians of ROUNDS rounds. Idle is reported as the share of a
// core each takes while nothing is typed. Lag is how long after its key's
// keydown (the event's time stamp, which WebKit takes from the key's own
// time) the page sees each input event: the median of each round's median.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service
//   && node bench/window_typing.mjs
// MV_BENCH_BASELINE=PATH runs another build of the program (e.g. the main
// branch's mirevak-vorn) after this one in the same run, for before/after ratios.
// MV_BENCH_ROUNDS sets the rounds (5).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  nativeBinary,
  repoRoot,
  startMemberService,
  startNative,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import { processTree } from "./lib/window.mjs";
import { prepareProjects } from "./journey_projects.mjs";

const ROUNDS = Number(process.env.MV_BENCH_ROUNDS ?? 5);
const BASELINE = process.env.MV_BENCH_BASELINE;
const TEXT =
  "make the opening shot wider, keep the harbour lights and cut to the crew";
const TICKS = 100; // clock ticks per second (_SC_CLK_TCK on Linux)
const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// Listens as the page's first script, in the program and in the bare page:
// each input event's lag after the keydown that made it, kept in
// `__keyLags` and, for the bare page, whose scripts nothing else can read,
// in the title.
const LAG_SCRIPT = `(() => {
  let down = 0;
  const lags = (globalThis.__keyLags = []);
  addEventListener("keydown", (event) => { down = event.timeStamp; }, true);
  addEventListener("input", () => {
    if (!down) return;
    lags.push(performance.now() - down);
    down = 0;
    if (globalThis.__lagTitle) document.title = lags.map((lag) => lag.toFixed(1)).join(" ");
  }, true);
})();`;
const BARE_PAGE = `data:text/html,${encodeURIComponent(
  `<title>-</title><textarea style='position:fixed;inset:0;width:100%;height:100%'></textarea><script>globalThis.__lagTitle = true; ${LAG_SCRIPT}</script>`,
)}`;

const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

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

// The window tests' page helpers (until, q, fill, submitSignIn, ...).
const HELPERS = readFileSync(
  join(repoRoot, "tests/gtk/page_helpers.js"),
  "utf8",
);

const OPEN_CHAT = `
// Signing in may reload the page: run again, the script finds the desktop.
await until("the sign-in page or the desktop", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]') || q('[data-testid="desktop-sidebar"]'));
if (!q('[data-testid="desktop-sidebar"]')) await submitSignIn();
await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));
await openProject("Plain");
(await until("the chat", () => withText('[data-testid="project-conversation-row"]', "Plain chat")?.querySelector("button"))).click();
const input = await until("the composer", () => q('[data-testid="chat-composer-input"]'));
const box = input.getBoundingClientRect();
return JSON.stringify({ x: Math.round(box.left + 40), y: Math.round(box.top + box.height / 2) });
`;

/** The window of `pid`, once it shows. */
async function windowOf(pid, env) {
  for (let attempt = 0; ; attempt++) {
    try {
      return execFileSync(
        "xdotool",
        ["search", "--onlyvisible", "--pid", String(pid)],
        { env },
      )
        .toString()
        .trim()
        .split("\n")[0];
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(200);
    }
  }
}

/** Where the window of `pid` is on the screen, once it shows. */
async function windowOrigin(pid, env) {
  for (let attempt = 0; ; attempt++) {
    try {
      const window = await windowOf(pid, env);
      const shell = execFileSync(
        "xdotool",
        ["getwindowgeometry", "--shell", window],
        { env },
      ).toString();
      const [x, y, width, height] = ["X", "Y", "WIDTH", "HEIGHT"].map((k) =>
        Number(new RegExp(`^${k}=(\\d+)`, "m").exec(shell)[1]),
      );
      return { x, y, width, height };
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(200);
    }
  }
}

/**
 * ROUNDS rounds of TEXT typed into the focused field of process `pid`, each
 * after `clear` and checked by `check`: the medians of CPU ms per key, of
 * idle shares and of the lags `lags()` answers (all the page measured so far).
 */
async function typeRounds(pid, env, clear, check, lags) {
  const perKey = { main: [], web: [] };
  const idle = { main: [], web: [] };
  const lag = [];
  // A key's release that comes late on a loaded machine would repeat the key.
  // Set while the window is open: the server resets it when its last client goes.
  execFileSync("xset", ["r", "off"], { env });
  for (let round = 0; round < ROUNDS; round++) {
    await clear();
    await sleep(1000);
    // A quiet spell first, as long as the typing takes, for the idle rate.
    const quietFrom = cpu(pid);
    const quietMs = TEXT.length * 30 + 1000;
    await sleep(quietMs);
    const before = cpu(pid);
    const lagsBefore = (await lags()).length;
    const started = Date.now();
    execFileSync("xdotool", ["type", "--delay", "30", TEXT], { env });
    // Until the field holds the text, and what it set off has settled.
    await check();
    await sleep(500);
    const typed = cpu(pid);
    const spent = Date.now() - started;
    const roundLags = (await lags()).slice(lagsBefore);
    if (roundLags.length) lag.push(median(roundLags));
    for (const part of ["main", "web"]) {
      const idleRate = (before[part] - quietFrom[part]) / quietMs;
      idle[part].push(idleRate);
      perKey[part].push(
        (typed[part] - before[part] - idleRate * spent) / TEXT.length,
      );
    }
  }
  return {
    main: median(perKey.main),
    web: median(perKey.web),
    idleMain: median(idle.main),
    idleWeb: median(idle.web),
    lag: lag.length ? median(lag) : NaN,
  };
}

/** One program: signed in on the plain chat, typed into ROUNDS times. */
async function measureProgram(binary, display, members) {
  process.env.MV_NATIVE_BINARY = binary;
  const native = await startNative({
    args: ["--automation"],
    env: { ...members.env, DISPLAY: display, GDK_BACKEND: "x11" },
  });
  try {
    await prepareProjects(native);
    await native.call("plugin:window|show", { label: "main" });
    // Scripts answer JSON text: the automation takes plain values only.
    const page = async (script) =>
      JSON.parse(
        (await native.call("automation_run_page_script", {
          label: "main",
          script: HELPERS + script,
        })) ?? "null",
      );
    let at;
    for (let attempt = 0; !at; attempt++) {
      at = await page(OPEN_CHAT).catch((error) => {
        if (attempt > 5 || !/no longer reachable/.test(error.message))
          throw error;
      });
    }
    const env = { ...process.env, DISPLAY: display };
    const origin = await windowOrigin(native.pid, env);
    execFileSync(
      "xdotool",
      [
        "mousemove",
        String(origin.x + at.x),
        String(origin.y + at.y),
        "click",
        "1",
      ],
      { env },
    );
    await page(`${LAG_SCRIPT} return "null";`);
    await sleep(1000);
    return await typeRounds(
      native.pid,
      env,
      () =>
        page(
          `fill(q('[data-testid="chat-composer-input"]'), ""); return "null";`,
        ),
      async () => {
        // On a loaded machine the last keys may still be on their way.
        const value = await page(`
const input = q('[data-testid="chat-composer-input"]');
const end = Date.now() + 10000;
while (input.value !== ${JSON.stringify(TEXT)} && Date.now() < end) await sleep(50);
return JSON.stringify(input.value);`);
        // A key lost or doubled on a machine under load is told, not fatal.
        if (value !== TEXT)
          console.warn(`the composer holds ${JSON.stringify(value)}`);
      },
      () => page(`return JSON.stringify(globalThis.__keyLags ?? []);`),
    );
  } finally {
    await native.stop();
  }
}

/** A bare textarea filling WebKitGTK's MiniBrowser, typed into ROUNDS times. */
async function measureBare(display) {
  const env = { ...process.env, DISPLAY: display, GDK_BACKEND: "x11" };
  const home = mkdtempSync(join(tmpdir(), "mv-bare-"));
  const child = spawn(MINI_BROWSER, ["--private", BARE_PAGE], {
    env: { ...env, HOME: home, XDG_CACHE_HOME: home, XDG_DATA_HOME: home },
    stdio: "ignore",
  });
  try {
    const origin = await windowOrigin(child.pid, env);
    await sleep(3000);
    const centre = [
      origin.x + origin.width / 2,
      origin.y + origin.height / 2,
    ].map((v) => String(Math.round(v)));
    execFileSync("xdotool", ["mousemove", ...centre, "click", "1"], { env });
    await sleep(1000);
    return await typeRounds(
      child.pid,
      env,
      async () =>
        execFileSync("xdotool", ["key", "ctrl+a", "BackSpace"], { env }),
      async () => undefined,
      // The page's title holds its lags; the browser may add its own name.
      async () =>
        execFileSync(
          "xdotool",
          ["getwindowname", await windowOf(child.pid, env)],
          { env },
        )
          .toString()
          .split(/\s+/)
          .filter((word) => /^\d+(\.\d+)?$/.test(word))
          .map(Number),
    );
  } finally {
    child.kill("SIGTERM");
    await new Promise((done) =>
      child.exitCode !== null ? done() : child.once("exit", done),
    );
    rmSync(home, { recursive: true, force: true });
  }
}

const display = await startXvfb();
const members = await startMemberService();
const results = [];
try {
  const own = nativeBinary();
  for (const [name, binary] of [
    ["this build", own],
    ...(BASELINE ? [["baseline", BASELINE]] : []),
  ])
    results.push({
      name,
      ...(await measureProgram(binary, display.name, members)),
    });
  results.push({ name: "bare", ...(await measureBare(display.name)) });
} finally {
  await members.stop();
  await display.stop();
}
const bare = results.at(-1);
for (const r of results) {
  console.log(
    `${r.name.padEnd(10)} per key: main ${r.main.toFixed(2)} ms CPU, web ${r.web.toFixed(2)} ms CPU; ` +
      `idle: main ${(r.idleMain * 100).toFixed(1)} %, web ${(r.idleWeb * 100).toFixed(1)} % of a core; ` +
      `key to input ${r.lag.toFixed(1)} ms` +
      (r === bare
        ? ""
        : `; to bare: main ${(r.main / bare.main).toFixed(2)}x, web ${(r.web / bare.web).toFixed(2)}x`),
  );
}
if (results.length === 3) {
  const [now, base] = results;
  console.log(
    `ratio this/baseline: main per key ${(now.main / base.main).toFixed(2)}, web per key ${(now.web / base.web).toFixed(2)}, ` +
      `main idle ${(now.idleMain / base.idleMain).toFixed(2)}`,
  );
}
