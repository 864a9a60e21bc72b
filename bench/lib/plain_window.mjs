// The tests' bare WebKitGTK window (build/tests/mv_plain_web_window: an empty
// page and nothing of the program's own) for the window benches: scripts run
// in its page over its standard input, as in the window tests, so that a
// bench can do in a plain page what it does in the program and read the
// same figures of both.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { buildDir } from "../../frontend/e2e/harness.mjs";

export const plainWindowBinary = () =>
  process.env.MV_PLAIN_WEB_WINDOW ??
  join(buildDir(), "tests", "mv_plain_web_window");

/**
 * The bare window on `display`: `page(script)` runs a script (the body of an
 * async function) and answers what it returns; `stop()` closes it.
 */
export async function startPlainWindow(display) {
  const home = mkdtempSync(join(tmpdir(), "mv-plain-"));
  const child = spawn(plainWindowBinary(), [], {
    env: {
      ...process.env,
      DISPLAY: display,
      GDK_BACKEND: "x11",
      HOME: home,
      XDG_CACHE_HOME: home,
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
      child.stdin.write(
        `${JSON.stringify({ id, cmd: "run", args: { script } })}\n`,
      );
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
