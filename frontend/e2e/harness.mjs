// Shared pieces of the browser flows: the built page served on loopback,
// Debian's Chromium driven by playwright-core, and two hosts for the page's
// bridge — an in-page mock and a relay to the real headless native process.
import { spawn } from "node:child_process";
import {
  createReadStream,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { servedPolicies } from "./pagePolicy.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
export const pageRoot = resolve(here, "..");
export const repoRoot = resolve(pageRoot, "..");
const distDir = join(pageRoot, "dist");

// Debian's headless shell of Chromium: the same Blink as its full browser,
// without the browser's own windowing, with which the flows took about half
// as much processor time again.
const CHROMIUM = process.env.MV_CHROMIUM ?? "/usr/bin/chromium-headless-shell";
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".mp4": "video/mp4",
  ".webm": "video/webm",
};

/**
 * Serves frontend/dist (or another build of the page, `root`) on a loopback
 * port, with the shell's security policies; resolves to its address and a
 * stop function.
 */
export async function serveDist(root = distDir) {
  if (!existsSync(join(root, "index.html"))) throw new Error(`${root} is missing: run \`npm run build\` first`);
  const policies = servedPolicies(root);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    const policy = policies.get(path === "/" ? "/index.html" : path);
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      ...(policy ? { "Content-Security-Policy": policy } : {}),
    });
    createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export function chromiumAvailable() {
  return existsSync(CHROMIUM);
}

/** A headless Chromium with a fresh profile; `close` removes the profile too. */
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "mv-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
  });
  const consoleLines = [];
  const started = Date.now();
  context.on("console", (message) =>
    consoleLines.push(`${Date.now() - started} ms ${message.type()} ${message.page()?.url() ?? ""}: ${message.text()}`),
  );
  context.on("weberror", (error) => consoleLines.push(`${Date.now() - started} ms pageerror: ${error.error()}`));
  // No flow reaches past the machine: what a page (or the native side for it)
  // asked of another host is reported when the browser closes.
  const outside = new Set();
  context.on("request", (request) => void (beyondLoopback(request.url()) && outside.add(request.url())));
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
      keepConsole(consoleLines);
      // The native side's failed fetches reach the console in the page's notices and logs.
      for (const line of consoleLines) if (/Could not resolve (host|proxy)/.test(line)) outside.add(line);
      if (outside.size > 0) throw new Error(`a page asked for addresses beyond loopback: ${[...outside].join(", ")}`);
    },
  };
}

/** Whether a network address (http, https, ws, wss) names a host other than this machine's loopback. */
export function beyondLoopback(address) {
  const url = URL.parse(address);
  if (!url || !/^(https?|wss?):$/.test(url.protocol)) return false;
  return !["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
}

/**
 * The pages' console, kept beside the screenshots under the running flow's
 * name: what a flow that failed on a loaded machine saw.
 */
function keepConsole(lines) {
  if (lines.length === 0) return;
  const dir = join(artifactsDir(), "console");
  mkdirSync(dir, { recursive: true });
  const flow = (process.argv[1] ?? "flow")
    .split(/[\\/]/)
    .pop()
    .replace(/\.test\.mjs$/, "");
  writeFileSync(join(dir, `${flow}-${Date.now()}-${process.pid}.log`), `${lines.join("\n")}\n`);
}

/**
 * A new page of `context` in a browser window of its own, as the shell opens
 * its windows side by side: a page left behind as another tab of the same
 * window is drawn only a couple of times a second, and every action on it
 * waits for frames that hardly come.
 */
export async function openWindow(context) {
  const cdp = await context.browser().newBrowserCDPSession();
  try {
    const [page] = await Promise.all([
      context.waitForEvent("page"),
      cdp.send("Target.createTarget", { url: "about:blank", newWindow: true }),
    ]);
    return page;
  } finally {
    await cdp.detach();
  }
}

/**
 * Installs window.__MIREVAK_TRANSPORT__ in every page of the context: requests
 * go to `onRequest(request)` in this process, and `deliver(page, message)`
 * hands answers and events back to the page.
 */
/** Writes a file into a project folder, making its folders: text or bytes as given, anything else as two-space JSON. */
export function writeProjectFile(root, path, content) {
  mkdirSync(dirname(join(root, path)), { recursive: true });
  writeFileSync(
    join(root, path),
    typeof content === "string" || Buffer.isBuffer(content) ? content : JSON.stringify(content, null, 2),
  );
}

/**
 * The web view's asset scheme as the harness's stand-in: files the page had
 * admitted through `project_allow_asset_file` (hand them to `allow` from the
 * relay) are served with byte ranges, so a video can seek and play; every
 * other path is refused. `pointPageAt` makes the page's file addresses lead
 * here; call it after `installRelayTransport`.
 */
// As the shell's media route: the page draws frames of these videos (poster stills).
const CORS = { "Access-Control-Allow-Origin": "*" };

export async function serveAdmittedAssets() {
  const allowed = new Set();
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname.slice("/asset/".length));
    if (!allowed.has(path) || !existsSync(path)) return res.writeHead(403).end();
    const size = statSync(path).size;
    const type = TYPES[extname(path)] ?? "application/octet-stream";
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? "");
    if (!range) {
      res.writeHead(200, { "Content-Type": type, "Content-Length": size, "Accept-Ranges": "bytes", ...CORS });
      return createReadStream(path).pipe(res);
    }
    const start = Number(range[1]);
    const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    res.writeHead(206, {
      "Content-Type": type,
      "Content-Length": end - start + 1,
      "Content-Range": `bytes ${start}-${end}/${size}`,
      "Accept-Ranges": "bytes",
      ...CORS,
    });
    createReadStream(path, { start, end }).pipe(res);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const base = `http://127.0.0.1:${server.address().port}/asset/`;
  return {
    base,
    allow: (path) => allowed.add(path),
    pointPageAt: (context) =>
      context.addInitScript((to) => {
        window.__MIREVAK_TRANSPORT__.convertFileSrc = (path) => to + encodeURIComponent(path);
      }, base),
    close: () => new Promise((ok) => server.close(ok)),
  };
}

/**
 * Relays the page's commands to `native`, the asset files it admits served by
 * `serveAdmittedAssets`, which is answered (for its `close`).
 */
export async function relayWithAdmittedAssets(context, native) {
  const assets = await serveAdmittedAssets();
  await installRelayTransport(context, (request, page) => {
    if (request.cmd === "project_allow_asset_file") assets.allow(request.args.path);
    native.relay(request, page);
  });
  await assets.pointPageAt(context);
  return assets;
}

export async function installRelayTransport(context, onRequest) {
  await context.exposeBinding("__mvRelaySend", ({ page }, json) => onRequest(JSON.parse(json), page));
  await context.addInitScript(() => {
    let receive = null;
    const queued = [];
    window.__mvRelayDeliver = (message) => (receive ? receive(message) : queued.push(message));
    window.__MIREVAK_TRANSPORT__ = {
      send(request) {
        window.__mvRelaySend(JSON.stringify(request));
      },
      connect(receiver) {
        receive = receiver;
        for (const message of queued.splice(0)) receiver(message);
      },
    };
  });
}

export async function deliver(page, message) {
  await page.evaluate((m) => window.__mvRelayDeliver(m), message).catch(() => undefined);
}

/**
 * The stand-in member service and model gateway built with the native tests
 * (`mirevak-dev-member-service`), on free loopback ports; `env` points the
 * native side at it.
 */
export async function startMemberService() {
  const binary = join(buildDir(), "tests", "mirevak-dev-member-service");
  if (!existsSync(binary)) throw new Error(`member service missing: ${binary}`);
  const child = spawn(binary, ["0", "0"], { stdio: ["ignore", "pipe", "ignore"] });
  const [memberPort, gatewayPort] = await new Promise((ok, fail) => {
    child.once("exit", (code) => fail(new Error(`member service ended (${code})`)));
    createInterface({ input: child.stdout }).once("line", (line) => ok(line.split(" ").slice(1).map(Number)));
  });
  const gateway = `http://127.0.0.1:${gatewayPort}/api`;
  return {
    env: {
      MIREVAK_API_BASE_URL: `http://127.0.0.1:${memberPort}/`,
      MIREVAK_GATEWAY_MODELS_URL: `${gateway}/models`,
      MIREVAK_GATEWAY_API_BASE_URL: `${gateway}/v1`,
    },
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((ok) => child.once("exit", ok));
      child.kill("SIGTERM");
      await ended;
    },
  };
}

/**
 * For a describe block of flows against the native side: the built page and
 * the stand-in member service, started once before its flows and stopped
 * after them. The returned object's `server` and `members` are set once the
 * flows run.
 */
export function servePageAndMembers() {
  const running = { server: undefined, members: undefined };
  before(async () => {
    running.server = await serveDist();
    running.members = await startMemberService();
  });
  after(async () => {
    await running.members?.stop();
    await running.server?.close();
  });
  return running;
}

/** What the page's bridge answers when no host takes its requests. */
const CLOSED_HOST_TEXT = "Native bridge unavailable";

// Folders the flows make for their own files; removed when the flow's process ends.
const scratchDirs = new Set();
process.once("exit", () => {
  for (const dir of scratchDirs) rmSync(dir, { recursive: true, force: true });
});

/** A new folder under the system's temporary folder that goes when the flow's process ends. */
export function scratchDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  scratchDirs.add(dir);
  return dir;
}

/**
 * Every outside address of the program, each on a closed loopback port
 * (tests/fixtures/offline-addresses.env, which the native tests' programs
 * start from too): variable → address.
 */
function offlineAddresses() {
  const text = readFileSync(join(repoRoot, "tests", "fixtures", "offline-addresses.env"), "utf8");
  return Object.fromEntries(
    text
      .split("\n")
      .filter((line) => line && !line.startsWith("#") && line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
}

/** The native build folder (MV_BUILD_DIR, else the repository's "build"). */
export const buildDir = () => resolve(repoRoot, process.env.MV_BUILD_DIR ?? "build");
/** Where flows leave their screenshots and other artifacts. */
export const artifactsDir = () => process.env.MV_ARTIFACTS_DIR ?? join(buildDir(), "test-artifacts");
export const nativeBinary = () => process.env.MV_NATIVE_BINARY ?? join(buildDir(), "mirevak-vorn");

/**
 * The real native side: `mirevak-vorn --headless` (or `args`, such as
 * `--automation` for the desktop under a display) with its own temporary home,
 * speaking the headless host's line protocol. Requests from the page are
 * forwarded with a relay id; answers and events go back to the page.
 */
export async function startNative({
  env = {},
  args = ["--headless"],
  home = mkdtempSync(join(tmpdir(), "mv-home-")),
} = {}) {
  const binary = nativeBinary();
  if (!existsSync(binary)) throw new Error(`native binary missing: ${binary}`);
  // The pinned Codex CLI that scripts/install-deps.sh puts in .tools/ is the
  // system runtime a user's machine would have; every outside address points
  // at a closed loopback port, so nothing is fetched from outside.
  const codexBin = join(repoRoot, ".tools", "codex", "node_modules", ".bin");
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      PATH: `${codexBin}:${process.env.PATH ?? "/usr/bin:/bin"}`,
      ...offlineAddresses(),
      HOME: home,
      APP_TEST_HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      ...env,
    },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const pages = new Map();
  const openPages = new Set();
  // Once the process is stopped or has exited, its input takes nothing more:
  // requests are answered with an error, as a closed host answers them, and
  // requests it was still working on get the same answer.
  let closed = false;
  const answerClosed = (pending) => void deliver(pending.page, { id: pending.id, error: CLOSED_HOST_TEXT });
  const close = () => {
    closed = true;
    for (const pending of pages.values()) answerClosed(pending);
    pages.clear();
  };
  // A write racing the exit fails with EPIPE; the exit answers what was sent.
  child.stdin.on("error", () => undefined);
  const listeners = new Set();
  const events = [];
  // The start-up resource checks end with a status other than "running"; until
  // then each new status brings the start-up screen back over whatever page is
  // shown, so flows begin once the checks have settled.
  let settle;
  const settled = new Promise((resolveSettled) => (settle = resolveSettled));
  listeners.add((message) => {
    if (message.event === "startup-resource-status" && message.payload?.status !== "running") settle();
  });
  let next = 1;
  const send = (id, pending, request) => {
    if (closed) return answerClosed(pending);
    pages.set(id, pending);
    child.stdin.write(`${JSON.stringify(request)}\n`);
  };
  createInterface({ input: child.stdout }).on("line", (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof message.event === "string") {
      events.push(message);
      for (const listener of listeners) listener(message);
      for (const page of openPages) if (!page.isClosed()) void deliver(page, message);
      return;
    }
    const pending = pages.get(message.id);
    if (!pending) return;
    pages.delete(message.id);
    const answer = "error" in message ? { id: pending.id, error: message.error } : { id: pending.id, ok: message.ok };
    void deliver(pending.page, answer);
  });
  const exited = new Promise((resolveExit) => child.once("exit", resolveExit));
  // Answers still buffered in the output come first: "close" follows them.
  child.once("close", close);
  const timeLimit = setTimeout(() => settle("timeout"), 120_000);
  const outcome = await Promise.race([settled, exited.then(() => "exited")]);
  clearTimeout(timeLimit);
  if (outcome === "exited") throw new Error("the native process exited during start-up");
  if (outcome === "timeout") throw new Error("the start-up resource checks did not settle within 120 s");
  return {
    home,
    pid: child.pid,
    /** Settles once the process has exited, whoever ended it. */
    exited,
    onEvent(listener) {
      listeners.add(listener);
    },
    /** How many events the process has sent so far: a mark for `waitForEvent`. */
    mark() {
      return events.length;
    },
    /**
     * The first event from the mark on that `match` accepts, once it has come:
     * a flow waits on the native side's progress itself, however slow the
     * machine, rather than on a fixed time (the test's own limit still holds).
     */
    waitForEvent(match, mark = 0) {
      const earlier = events.slice(mark).find(match);
      if (earlier) return Promise.resolve(earlier);
      return new Promise((resolveEvent) => {
        const listener = (message) => {
          if (!match(message)) return;
          listeners.delete(listener);
          resolveEvent(message);
        };
        listeners.add(listener);
      });
    },
    /** Forwards one page request to the native process. */
    relay(request, page) {
      const id = next++;
      openPages.add(page);
      send(id, { id: request.id, page }, { id, cmd: request.cmd, args: request.args ?? {} });
    },
    /** A call of this process's own (set-up, checks). */
    call(cmd, args = {}) {
      const id = `harness-${next++}`;
      return new Promise((resolveCall, rejectCall) => {
        const page = {
          evaluate: async (_fn, message) =>
            "error" in message ? rejectCall(new Error(message.error)) : resolveCall(message.ok),
        };
        send(id, { id, page }, { id, cmd, args });
      });
    },
    /**
     * Closes the input and waits for the exit; a process that does not end is
     * killed and reported. `keepHome` leaves the home for a restart.
     */
    async stop({ keepHome = false } = {}) {
      closed = true;
      child.stdin.end();
      const limit = new Promise((ok) => setTimeout(ok, 30_000, "time limit").unref());
      const outcome = await Promise.race([exited, limit]);
      if (outcome === "time limit") child.kill("SIGKILL");
      if (!keepHome) rmSync(home, { recursive: true, force: true });
      if (outcome === "time limit") throw new Error("the native process did not exit within 30 s of its input ending");
    },
  };
}

/**
 * Past the start-up resources screen (runtimes may be missing on a test
 * machine) to `target`, whichever language the page speaks.
 */
export async function pastStartup(page, target) {
  const startup = page.getByTestId("startup-resources-screen");
  await startup.or(target).first().waitFor();
  if (await startup.isVisible()) await page.getByRole("button", { name: /^(继续进入|Continue)$/ }).click();
  await target.waitFor();
}

/** Signs in through the page's form (any name and password do with the stand-in services) and waits for the desktop. */
export async function signInToDesktop(page, account = "mira", password = "secret-pass") {
  await pastStartup(page, page.getByTestId("login-page"));
  await page.locator('input[name="account"]').fill(account);
  await page.locator('input[name="password"]').fill(password);
  await page.getByTestId("login-consent").check();
  await page.getByTestId("login-submit").click();
  await page.getByTestId("desktop-sidebar").waitFor();
}

/**
 * The title of the notice holding `text`, caught in the page as it appears
 * and held there (Sonner keeps a notice while the pointer is over its list),
 * so no notice's lifetime decides what a flow sees.
 */
export async function heldNotice(page, text) {
  const found = await page.waitForFunction((wanted) => {
    const notice = [...document.querySelectorAll("[data-sonner-toast]")].find((n) => n.textContent.includes(wanted));
    if (!notice) return null;
    notice.closest("[data-sonner-toaster]")?.dispatchEvent(new window.MouseEvent("mouseover", { bubbles: true }));
    return notice.querySelector("[data-title]")?.textContent.trim() ?? "";
  }, text);
  return found.jsonValue();
}

/** Waits until the page's finite animations (a theme's view transition, a dialog's entrance) have ended. */
export const settleAnimations = (page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => null)),
    ),
  );

/**
 * Sets the window's size and waits until the page has laid itself out for it:
 * the desktop sizes its columns from a resize observer, a frame or two after
 * the window changed, and may start animations then.
 */
export async function resizeWindow(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.evaluate(
    () => new Promise((done) => window.requestAnimationFrame(() => window.requestAnimationFrame(done))),
  );
  await settleAnimations(page);
}

/**
 * Screenshots of the page in the light and the dark theme, switched as a user
 * does, at `<pathPrefix>-<theme>.png`; `labels` are the switch's texts in the
 * page's language. `prepare`, when given, sets the view up in each theme
 * before its shot (a notice the switch itself would have moved away from).
 */
export async function screenshotBothThemes(page, pathPrefix, labels = { light: "浅色", dark: "深色" }, prepare) {
  for (const [theme, label] of [
    ["light", labels.light],
    ["dark", labels.dark],
  ]) {
    await switchTheme(page, theme, label);
    if (prepare) {
      await prepare();
      await settleAnimations(page);
    }
    await page.screenshot({ path: `${pathPrefix}-${theme}.png` });
  }
}

/**
 * Switches the page to `theme` ("light" or "dark") from the account menu,
 * where `label` is the theme's name in the page's language; returns once the
 * switch's view transition has settled.
 */
export async function switchTheme(page, theme, label) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label }).click();
  await page.keyboard.press("Escape");
  await page.waitForFunction((name) => document.documentElement.classList.contains(name), theme);
  await settleAnimations(page);
}

/** Switches the page's language from the account menu; `label` is the language's name in the menu. */
export async function switchLanguage(page, label) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label, exact: true }).click();
  await page.keyboard.press("Escape");
}

/** Shows the sidebar, where the theme and language switches are; a wide canvas panel collapses it. */
export async function withSidebar(page) {
  const expand = page.getByRole("button", { name: /^(展开侧边栏|Expand sidebar)$/ });
  if (await expand.isVisible()) await expand.click();
  await page.getByTestId("account-button").waitFor();
}

/** Opens the project `name` from the sidebar's project list. */
export async function openProject(page, name) {
  await page
    .getByTestId("project-row")
    .filter({ hasText: name })
    .getByRole("button", { name: new RegExp(name) })
    .last()
    .click();
}

/** Creates a project from the sidebar and waits until it is listed. */
export async function createProject(page, name) {
  await page.getByTestId("sidebar-new-project").click();
  await page.locator('input[name="projectName"]').fill(name);
  await page.getByTestId("create-project-confirm").click();
  await page.getByTestId("project-row").filter({ hasText: name }).waitFor();
}

/**
 * Why flows with the real pinned Codex CLI cannot run here, or false: they
 * need Chromium, the native program, the CLI from scripts/install-deps.sh and
 * the stand-in member service.
 */
export function realCodexSkip() {
  const codex = join(repoRoot, ".tools", "codex", "node_modules", ".bin", "codex");
  return nativeFlowSkip({
    "pinned Codex CLI (scripts/install-deps.sh)": codex,
    "stand-in member service": memberServiceBinary(),
  });
}

export const memberServiceBinary = () => join(buildDir(), "tests", "mirevak-dev-member-service");

/**
 * Why flows against the real native program cannot run here, or false: they
 * need Chromium, the program and the further files in `needs` (what → path).
 */
export function nativeFlowSkip(needs = {}) {
  if (!chromiumAvailable()) return "Chromium is not installed";
  if (!existsSync(nativeBinary())) return `no native binary at ${nativeBinary()}`;
  for (const [what, path] of Object.entries(needs)) if (!existsSync(path)) return `no ${what} at ${path}`;
  return false;
}

/** Polls `check` (sync or async) until it gives a truthy value, which it returns. */
export async function until(check, what, limitMs = 30_000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

/**
 * Presses `save` over a file changed outside, until `question` asks about it:
 * the page asks as soon as it reads the file again, which may come before the
 * press (the question then covers the button, and no press is needed) or
 * after it. A press that timed out did not happen, so none is doubled.
 */
export async function saveUntilAsked(save, question) {
  await until(async () => {
    if (await question.isVisible()) return true;
    return save.click({ timeout: 1_000 }).then(
      () => true,
      () => false,
    );
  }, "the question about the changed file");
  await question.waitFor();
}

/**
 * How much of the one-line text in `locator` shows: its whole text, and the
 * characters left of the ellipsis that cuts it (all of them when it is not cut).
 */
export function shownText(locator) {
  return locator.evaluate((element) => {
    const text = element.textContent ?? "";
    const characters = [...text];
    // Fractions of a pixel count: the browser cuts a text that overflows by less than one.
    const style = window.getComputedStyle(element);
    const box = element.getBoundingClientRect();
    const end = box.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
    const range = document.createRange();
    range.selectNodeContents(element);
    if (range.getBoundingClientRect().right <= end) return { text, shown: characters.length };
    // The ellipsis as the element draws it (its fonts, its language).
    const ellipsis = document.createElement("span");
    ellipsis.textContent = "…";
    element.append(ellipsis);
    const room = end - ellipsis.getBoundingClientRect().width;
    ellipsis.remove();
    const node = element.firstChild;
    let shown = 0;
    for (let at = 0; shown < characters.length; shown += 1) {
      range.setStart(node, at);
      range.setEnd(node, at + characters[shown].length);
      if (range.getBoundingClientRect().right > room) break;
      at += characters[shown].length;
    }
    return { text, shown };
  });
}

/** A 1×1 PNG, enough for the canvases to show a picture. */
export const ONE_PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

/**
 * Waits until the canvas that holds `target` has its view at rest (the stage
 * says so in `data-view-settled`): a press or a drag aimed while the view
 * still glides or zooms lands elsewhere.
 */
export async function canvasAtRest(target) {
  await target.first().waitFor();
  await target.first().locator('xpath=ancestor::*[@data-skill-canvas-stage][@data-view-settled="true"]').waitFor();
}

/** Zooms the open canvas out step by step until it shows `percent` ("10%"), each step at rest. */
export async function zoomCanvasOutTo(page, percent) {
  const value = page.getByTestId("canvas-zoom-value");
  const out = page.getByTestId("canvas-zoom-out");
  await canvasAtRest(value);
  while ((await value.textContent()) !== percent) {
    await out.click();
    await canvasAtRest(value);
  }
}

/**
 * Pans the canvas that holds `target` as a user does, dragging an empty spot
 * of it, until `target` sits at the stage's centre: a node cut off by the
 * stage's edge cannot be pressed, and the browser's own scrolling of the
 * clipped stage to reach it does not last. The whole drag stays on the stage.
 */
export async function panToCentre(target) {
  await canvasAtRest(target);
  const page = target.page();
  const stage = await target.first().locator("xpath=ancestor::*[@data-skill-canvas-stage]").boundingBox();
  const box = await target.first().boundingBox();
  const by = {
    x: stage.x + stage.width / 2 - (box.x + box.width / 2),
    y: stage.y + stage.height / 2 - (box.y + box.height / 2),
  };
  const grip = await page.evaluate(
    ({ stage, by }) => {
      const on = ({ x, y }) =>
        x > stage.x + 10 && x < stage.x + stage.width - 10 && y > stage.y + 10 && y < stage.y + stage.height - 10;
      for (let y = stage.y + stage.height - 120; y > stage.y + 20; y -= 40)
        for (let x = stage.x + 20; x < stage.x + stage.width - 20; x += 40)
          if (on({ x: x + by.x, y: y + by.y }) && document.elementFromPoint(x, y)?.closest(".react-flow__pane"))
            return { x, y };
      return null;
    },
    { stage, by },
  );
  if (!grip) throw new Error("no empty spot of the canvas to drag its target to the middle from");
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  await page.mouse.move(grip.x + by.x, grip.y + by.y, { steps: 8 });
  await page.mouse.up();
  await canvasAtRest(target);
}

/** Presses a control on a canvas node once the canvas's view is at rest. */
export async function pressOnCanvas(target, options) {
  await canvasAtRest(target);
  await target.click(options);
}

/**
 * Drags from one element's centre to another's, as a pointer does, once the
 * canvas's view is at rest; fails when the drag drew no connection or the
 * view moved between aiming and pressing. (Once the line is drawn the canvas
 * may move on its own: it pans near its edges and brings a connected node
 * into view.)
 */
export async function dragBetween(page, from, to) {
  await canvasAtRest(from);
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 5 });
  const drawing = await page.locator(".react-flow__connectionline").count();
  const pressed = await from.boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
  await page.mouse.up();
  if (!pressed || pressed.x !== a.x || pressed.y !== a.y) throw new Error("the canvas's view moved under the drag");
  if (drawing === 0) throw new Error("the drag drew no connection from its handle");
}

/** A display of our own for the desktop host; `stop` ends it. */
export async function startXvfb() {
  const child = spawn("/usr/bin/Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const number = await new Promise((resolveNumber, fail) => {
    child.once("exit", (code) => fail(new Error(`Xvfb ended (${code})`)));
    createInterface({ input: child.stdout }).once("line", (line) => resolveNumber(line.trim()));
  });
  return {
    name: `:${number}`,
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((ok) => child.once("exit", ok));
      child.kill("SIGTERM");
      await ended;
    },
  };
}
