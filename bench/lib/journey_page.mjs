// The desktop page in headless Chromium against the real headless program,
// for the page memory benches: the journey's projects made, the page signed
// in, and the ways around it the benches share.
import { join } from "node:path";
import {
  installRelayTransport,
  launchBrowser,
  repoRoot,
  serveAdmittedAssets,
  serveDist,
  signInToDesktop,
  startMemberService,
  startNative,
} from "../../frontend/e2e/harness.mjs";
import { preparePreviews, prepareProjects } from "../journey_projects.mjs";

const skills = join(repoRoot, "tests", "fixtures", "skills");

export async function openConversation(page, project, conversation) {
  await page.getByTestId("project-row").filter({ hasText: project }).click();
  await page
    .getByTestId("project-conversation-row")
    .filter({ hasText: conversation })
    .click();
}

/**
 * Opens a panel by its title-bar button and waits for `shown`, then closes it.
 * A press while the conversation still switches can be lost: pressed again
 * until the panel shows.
 */
export async function togglePanel(page, id, shown) {
  const button = page.getByTestId(`panel-action-${id}`).first();
  for (let attempt = 0; ; attempt++) {
    if ((await button.getAttribute("aria-pressed")) !== "true")
      await button.click();
    try {
      await shown.waitFor({ timeout: 5000 });
      break;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
  await button.click();
  await shown.waitFor({ state: "detached" });
}

/** Back on the plain chat the readings are taken on. */
export async function plainChat(page) {
  await openConversation(page, "Plain", "Plain chat");
  await page.getByTestId("chat-composer-input").waitFor();
}

/**
 * The page (`pageRoot`, else frontend/dist) signed in against the program,
 * after `prepare(native)` added to the journey's projects and `initScript`
 * (if any) was put before the page's own: `{ page, cdp, close }`.
 */
export async function startJourneyPage({ pageRoot, prepare, initScript }) {
  const server = await serveDist(pageRoot);
  const members = await startMemberService();
  const native = await startNative({
    env: { ...members.env, MIREVAK_RESOURCE_DIR: skills },
  });
  const assets = await serveAdmittedAssets();
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await assets.close();
    await native.stop();
    await members.stop();
    await server.close();
  };
  try {
    await installRelayTransport(browser.context, (request, page) => {
      if (request.cmd === "project_allow_asset_file")
        assets.allow(request.args.path);
      native.relay(request, page);
    });
    await assets.pointPageAt(browser.context);
    if (initScript) await browser.context.addInitScript(initScript);
    await prepareProjects(native);
    await preparePreviews(native);
    if (prepare) await prepare(native);
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await signInToDesktop(page);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Performance.enable");
    return { page, cdp, close };
  } catch (error) {
    await close();
    throw error;
  }
}
