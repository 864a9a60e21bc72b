// The start the workspace editor flows share: project folders added to the
// real native side, a signed-in page, and the first project's workbench open.
import { existsSync, readFileSync } from "node:fs";
import { installRelayTransport, launchBrowser, openProject, signInToDesktop, startNative, until } from "./harness.mjs";

/** Waits until a file on disk holds `expected`. */
export const fileHolds = (path, expected) =>
  until(
    () => existsSync(path) && readFileSync(path, "utf8") === expected,
    `${path} to hold ${JSON.stringify(expected)}`,
  );

/**
 * Adds `projects` ({ name, path }) to a native side started with `env`, signs
 * in, lets `prepare(page, native)` act on the desktop, and opens the first project's
 * workbench. `close` ends the browser and the native side.
 */
export async function openWorkspace(standIns, projects, { env = standIns.members.env, prepare } = {}) {
  const native = await startNative({ env });
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await native.stop();
  };
  try {
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    for (const project of projects) await native.call("project_add", project);
    const page = await browser.context.newPage();
    await page.goto(standIns.server.url);
    await signInToDesktop(page);
    await prepare?.(page, native);
    await openProject(page, projects[0].name);
    await page.getByTestId("panel-action-workbench").click();
    const workbench = page.getByTestId("workspace-panel");
    const inspector = page.getByTestId("workspace-inspector");
    return {
      native,
      browser,
      page,
      workbench,
      inspector,
      text: inspector.getByTestId("workspace-inspector-text"),
      entry: (name) => workbench.getByTestId("workspace-entry").filter({ hasText: name }),
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}
