// The drama project the held-prompt flows start from, against the real
// headless program: the page signed in, in English, on project "Held", with
// the canvas's inspector one press away from 李雷's prompt.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  installRelayTransport,
  launchBrowser,
  openProject,
  pressOnCanvas,
  signInToDesktop,
  startNative,
  switchLanguage,
  withSidebar,
} from "./harness.mjs";
import { dramaFixture, writeDramaProject } from "./dramaProject.mjs";

export const DEFINITIONS = "资产/角色/角色定义.json";
export const definitionsOf = (root) => JSON.parse(readFileSync(join(root, DEFINITIONS), "utf8"));
export const mainPrompt = (root) => definitionsOf(root).characters.find((c) => c.name === "李雷").main_image_prompt;

/**
 * Runs `flow` on the project; `onRequest(request, page, relay)` sees every
 * request of the page before it goes on (relay forwards it), and `prepare`
 * adds to the native side before the page opens.
 */
export async function withHeldPromptProject(standIns, flow, { onRequest, prepare } = {}) {
  const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: dramaFixture } });
  const browser = await launchBrowser();
  const relay = (request, page) => native.relay(request, page);
  await installRelayTransport(browser.context, (request, page) =>
    onRequest ? onRequest(request, page, relay) : relay(request, page),
  );
  try {
    const project = await native.call("project_create", {
      name: "Held",
      projectType: "drama-gen",
      workflowSkillPath: "drama-gen/SKILL.md",
      workflowSkillPaths: ["drama-gen/SKILL.md"],
    });
    writeDramaProject(project.path);
    const prepared = prepare ? await prepare(native, project) : undefined;
    const page = await browser.context.newPage();
    await page.goto(standIns.server.url);
    await signInToDesktop(page);
    await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
    await switchLanguage(page, "English");
    await withSidebar(page);
    await openProject(page, "Held");
    const inspector = page.getByTestId("asset-prompt-inspector");
    const editor = inspector.getByTestId("asset-prompt-editor");
    /** Opens the canvas and 李雷's prompt in its inspector. */
    const openLiLei = async () => {
      await page.getByTestId("panel-action-canvas").first().click();
      await pressOnCanvas(page.getByTestId("character-asset-node").getByTestId("asset-media-main"));
      await inspector.waitFor();
    };
    /** Types at the end of the prompt once it can be edited. */
    const typeAtEnd = async (text) => {
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      await editor.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(text);
    };
    await flow({ native, page, project, prepared, inspector, editor, openLiLei, typeAtEnd });
  } finally {
    await browser.close();
    await native.stop();
  }
}
