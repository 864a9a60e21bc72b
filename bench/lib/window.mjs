// The program in its real window for the window benches: WebKitGTK under a
// virtual display with `--automation`, the page driven by scripts run in the
// window, and the processes the program started, read from /proc.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, startNative } from "../../frontend/e2e/harness.mjs";

// Put before every script: the window tests' page helpers (until, q, press,
// fill, submitSignIn, ...) and what the benches add to them.
export const PAGE_HELPERS = `${readFileSync(join(repoRoot, "tests/gtk/page_helpers.js"), "utf8")}
const gone = (what, selector, ms) => until(what, () => !q(selector), ms);
const openConversation = async (project, title) => {
  await openProject(project);
  await press("the conversation " + title, () => withText('[data-testid="project-conversation-row"]', title)?.querySelector("button"));
};
const settled = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
`;

// Signing in reloads the page: the script runs again and finds the desktop.
export const SIGN_IN = `
await until("the sign-in page or the desktop", () => q('[data-testid="login-page"]') || q('[data-testid="startup-resources-screen"]') || q('[data-testid="desktop-sidebar"]'));
if (!q('[data-testid="desktop-sidebar"]')) await submitSignIn();
await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));
`;

// Back on the journey projects' plain chat (journey_projects.mjs): where the
// memory benches take their readings.
export const PLAIN_CHAT = `
await openConversation("Plain", "Plain chat");
await until("the composer", () => q('[data-testid="chat-composer-input"]'));
await settled();
`;

/**
 * `binary` started with `--automation` on `display`, its window shown after
 * `prepare(native)` made what the bench needs. `page(script)` runs a script in
 * the window and answers what it returns; a script whose document went away
 * (the page reloaded) runs again.
 */
export async function startWindow({ binary, display, env = {}, prepare }) {
  process.env.MV_NATIVE_BINARY = binary;
  const native = await startNative({
    args: ["--automation"],
    env: { ...env, DISPLAY: display, GDK_BACKEND: "x11" },
  });
  try {
    if (prepare) await prepare(native);
    await native.call("plugin:window|show", { label: "main" });
  } catch (error) {
    await native.stop();
    throw error;
  }
  // The web view hands back only what it can convert (not undefined, not
  // every thrown value): the script's result or failure travels as JSON text.
  const wrapped = (script) => `
try {
  const result = await (async () => {${PAGE_HELPERS}${script}
  })();
  return JSON.stringify({ result });
} catch (error) {
  return JSON.stringify({ error: String(error?.message ?? error) });
}`;
  const page = async (script, attempt = 0) => {
    try {
      const answer = JSON.parse(
        await native.call("automation_run_page_script", {
          label: "main",
          script: wrapped(script),
        }),
      );
      if ("error" in answer) throw new Error(answer.error);
      return answer.result;
    } catch (error) {
      if (attempt > 5 || !/no longer reachable/.test(error.message))
        throw error;
      return page(script, attempt + 1);
    }
  };
  return { native, page };
}

/** The pid `root` and every process below it. */
export function processTree(root) {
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

/**
 * PSS in MB by process name, summed over the program's tree, and the tree's
 * private memory (what no other process shares, so that other programs on
 * the machine using the same libraries do not move it).
 */
export function pss(root) {
  const byName = {};
  let own = 0;
  for (const pid of processTree(root)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (field) =>
        Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(rollup)[1]);
      byName[name] = (byName[name] ?? 0) + kb("Pss") / 1024;
      own += (kb("Private_Clean") + kb("Private_Dirty")) / 1024;
    } catch {
      // Gone meanwhile.
    }
  }
  const total = Object.values(byName).reduce((a, b) => a + b, 0);
  return { total, own, byName };
}
