// Bare windows for the window benches, each driven over its standard input
// with scripts run in its page, so that a bench can do in a bare page what it
// does in the program and read the same figures of both:
// - the tests' plain WebKitGTK window (build/tests/mv_plain_web_window: an
//   empty page and nothing of the program's own);
// - a text area alone in the program's own kind of window
//   (build/bench/bench_bare_text_window: the program's GTK host, view,
//   window configuration and security policy).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { buildDir } from "../../frontend/e2e/harness.mjs";

export const plainWindowBinary = () =>
  process.env.MV_PLAIN_WEB_WINDOW ??
  join(buildDir(), "tests", "mv_plain_web_window");

export const bareTextWindowBinary = () =>
  process.env.MV_BARE_TEXT_WINDOW ??
  join(buildDir(), "bench", "bench_bare_text_window");

/**
 * The tests' plain window on `display`: `page(script)` runs a script (the
 * body of an async function) and answers what it returns; `stop()` closes it.
 */
export const startPlainWindow = (display) =>
  startScriptedWindow(plainWindowBinary(), display, (script) => ({
    cmd: "run",
    args: { script },
  }));

/** The program's kind of window holding a bare text area, as startPlainWindow. */
export const startBareTextWindow = (display) =>
  startScriptedWindow(bareTextWindowBinary(), display, (script) => ({
    cmd: "automation_run_page_script",
    args: { label: "main", script },
  }));

/** `binary` on `display` with a home of its own, a script sent as `request(script)` asks. */
async function startScriptedWindow(binary, display, request) {
  const home = mkdtempSync(join(tmpdir(), "mv-plain-"));
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      GDK_BACKEND: "x11",
      HOME: home,
      XDG_CACHE_HOME: home,
      XDG_CONFIG_HOME: home,
      XDG_DATA_HOME: home,
    },
    stdio: ["pipe", "pipe", "ignore"],
  });
  const waiting = new Map();
  let next = 1;
  createInterface({ input: child.stdout }).on("line", (line) => {
    let answer;
    try {
      answer = JSON.parse(line);
    } catch {
      return;
    }
    const done = waiting.get(answer.id);
    if (!done) return;
    waiting.delete(answer.id);
    done(answer);
  });
  const page = (script) =>
    new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, (answer) =>
        "error" in answer
          ? reject(new Error(answer.error))
          : resolve(answer.ok),
      );
      child.stdin.write(`${JSON.stringify({ id, ...request(script) })}\n`);
    });
  return {
    pid: child.pid,
    page,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((done) => child.once("exit", done));
        child.stdin.end();
        await ended;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}
