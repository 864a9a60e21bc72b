// What a key costs the program's processes in its real window (WebKitGTK
// under a virtual display, `--automation`): the program signs in, opens a
// plain chat and the X server's keyboard (xdotool, XTest) types TEXT into the
// composer, a key every 30 ms; per key are read the CPU time of the main
// process and of WebKit's web process (utime + stime from /proc), less what
// each spends over the same time with no key typed (the caret blinking and
// the like), as medians of ROUNDS rounds. Idle is reported as the share of a
// core each takes while nothing is typed.
// Usage: cmake --build build --target mirevak-vorn mirevak-dev-member-service
//   && node bench/window_typing.mjs
// MV_BENCH_BASELINE=PATH runs another build of the program (e.g. the main
// branch's mirevak-vorn) after this one in the same run, for before/after ratios.
// MV_BENCH_ROUNDS sets the rounds (5).
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import {
  nativeBinary,
  startMemberService,
  startNative,
  startXvfb,
} from "../frontend/e2e/harness.mjs";
import { prepareProjects } from "./journey_projects.mjs";

const ROUNDS = Number(process.env.MV_BENCH_ROUNDS ?? 5);
const BASELINE = process.env.MV_BENCH_BASELINE;
const TEXT =
  "make the opening shot wider, keep the harbour lights and cut to the crew";
const TICKS = 100; // clock ticks per second (_SC_CLK_TCK on Linux)

const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function children() {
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
      // Gone meanwhile.
    }
  }
  return parents;
}

/** CPU milliseconds of the main process and of the web processes below it. */
function cpu(root) {
  const parents = children();
  const tree = [root];
  for (let i = 0; i < tree.length; i++)
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  const used = { main: 0, web: 0 };
  for (const pid of tree) {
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
const fill = (input, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
`;

const OPEN_CHAT = `
// Signing in reloads the page: run again, the script finds the desktop.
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
const row = await until("the project Plain", () => withText('[data-testid="project-row"]', "Plain"));
const expand = row.querySelector("button[aria-expanded]");
if (expand && expand.getAttribute("aria-expanded") !== "true") expand.click();
(await until("the chat", () => withText('[data-testid="project-conversation-row"]', "Plain chat")?.querySelector("button"))).click();
const input = await until("the composer", () => q('[data-testid="chat-composer-input"]'));
const box = input.getBoundingClientRect();
return { x: Math.round(box.left + 40), y: Math.round(box.top + box.height / 2) };
`;

/** One program: signed in on the plain chat, typed into ROUNDS times. */
async function measure(binary, display, members) {
  process.env.MV_NATIVE_BINARY = binary;
  const native = await startNative({
    args: ["--automation"],
    env: { ...members.env, DISPLAY: display, GDK_BACKEND: "x11" },
  });
  try {
    await prepareProjects(native);
    await native.call("plugin:window|show", { label: "main" });
    const page = (script) =>
      native.call("automation_run_page_script", {
        label: "main",
        script: HELPERS + script,
      });
    let at;
    for (let attempt = 0; !at; attempt++) {
      at = await page(OPEN_CHAT).catch((error) => {
        if (attempt > 5 || !/no longer reachable/.test(error.message))
          throw error;
      });
    }
    const env = { ...process.env, DISPLAY: display };
    const window = execFileSync(
      "xdotool",
      ["search", "--onlyvisible", "--pid", String(native.pid)],
      { env },
    )
      .toString()
      .trim()
      .split("\n")[0];
    const origin = execFileSync(
      "xdotool",
      ["getwindowgeometry", "--shell", window],
      { env },
    ).toString();
    const [x, y] = ["X", "Y"].map((k) =>
      Number(new RegExp(`^${k}=(\\d+)`, "m").exec(origin)[1]),
    );
    execFileSync(
      "xdotool",
      ["mousemove", String(x + at.x), String(y + at.y), "click", "1"],
      { env },
    );
    await sleep(1000);
    const perKey = { main: [], web: [] };
    const idle = { main: [], web: [] };
    for (let round = 0; round < ROUNDS; round++) {
      await page(
        `fill(q('[data-testid="chat-composer-input"]'), ""); await sleep(300);`,
      );
      const started = Date.now();
      const before = cpu(native.pid);
      execFileSync("xdotool", ["type", "--delay", "30", TEXT], { env });
      await sleep(500);
      const typed = cpu(native.pid);
      const spent = Date.now() - started;
      // The same time again with nothing typed.
      await sleep(spent);
      const rested = cpu(native.pid);
      const value = await page(
        `return q('[data-testid="chat-composer-input"]').value;`,
      );
      if (value !== TEXT)
        throw new Error(`the composer holds ${JSON.stringify(value)}`);
      for (const part of ["main", "web"]) {
        const idleMs = rested[part] - typed[part];
        idle[part].push(idleMs / spent);
        perKey[part].push((typed[part] - before[part] - idleMs) / TEXT.length);
      }
    }
    return {
      main: median(perKey.main),
      web: median(perKey.web),
      idleMain: median(idle.main),
      idleWeb: median(idle.web),
    };
  } finally {
    await native.stop();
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
    results.push({ name, ...(await measure(binary, display.name, members)) });
} finally {
  await members.stop();
  await display.stop();
}
for (const r of results) {
  console.log(
    `${r.name.padEnd(10)} per key: main ${r.main.toFixed(2)} ms CPU, web ${r.web.toFixed(2)} ms CPU; ` +
      `idle: main ${(r.idleMain * 100).toFixed(1)} %, web ${(r.idleWeb * 100).toFixed(1)} % of a core`,
  );
}
if (results.length === 2) {
  const [now, base] = results;
  console.log(
    `ratio this/baseline: main per key ${(now.main / base.main).toFixed(2)}, web per key ${(now.web / base.web).toFixed(2)}, ` +
      `main idle ${(now.idleMain / base.idleMain).toFixed(2)}`,
  );
}
