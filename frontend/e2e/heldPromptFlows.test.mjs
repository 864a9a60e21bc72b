// A prompt edit held while the drama canvas goes away, against the real
// headless program: opened again over the edit and typed back to what the
// file holds, the inspector shows that text, nothing is unsaved, and a save
// or a regeneration keeps the file's prompt.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  openProject,
  pressOnCanvas,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  until,
} from "./harness.mjs";
import { dramaFixture, writeDramaProject } from "./dramaProject.mjs";

const skip = nativeFlowSkip();
const DEFINITIONS = "资产/角色/角色定义.json";
const mainPrompt = (root) =>
  JSON.parse(readFileSync(join(root, DEFINITIONS), "utf8")).characters.find((c) => c.name === "李雷").main_image_prompt;

describe("a held prompt typed back to its file's text", { skip }, () => {
  const standIns = servePageAndMembers();

  for (const press of ["asset-prompt-save", "asset-regenerate"]) {
    it(`keeps the file's prompt when the canvas comes back and ${press} is pressed`, async () => {
      const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: dramaFixture } });
      const browser = await launchBrowser();
      const relayed = [];
      await installRelayTransport(browser.context, (request, page) => {
        relayed.push(JSON.stringify(request));
        native.relay(request, page);
      });
      try {
        const project = await native.call("project_create", {
          name: "Held",
          projectType: "drama-gen",
          workflowSkillPath: "drama-gen/SKILL.md",
          workflowSkillPaths: ["drama-gen/SKILL.md"],
        });
        writeDramaProject(project.path);
        const saved = mainPrompt(project.path);
        const definitions = readFileSync(join(project.path, DEFINITIONS), "utf8");

        const page = await browser.context.newPage();
        await page.goto(standIns.server.url);
        await signInToDesktop(page);
        await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
        await switchLanguage(page, "English");
        await openProject(page, "Held");
        const inspector = page.getByTestId("asset-prompt-inspector");
        const editor = inspector.getByTestId("asset-prompt-editor");
        const openLiLei = async () => {
          await page.getByTestId("panel-action-canvas").first().click();
          await pressOnCanvas(page.getByTestId("character-asset-node").getByTestId("asset-media-main"));
          await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
        };
        await openLiLei();
        assert.equal(await editor.inputValue(), saved);
        await editor.click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(" EDIT");

        // The canvas goes: the edit is held, and the inspector shows it again with the canvas.
        await page.getByTestId("panel-action-workbench").first().click();
        await inspector.waitFor({ state: "detached" });
        assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
        await openLiLei();
        await until(async () => (await editor.inputValue()) === `${saved} EDIT`, "the held edit shown again");

        await editor.click();
        await page.keyboard.press("Control+End");
        for (let i = 0; i < " EDIT".length; i += 1) await page.keyboard.press("Backspace");
        assert.equal(await editor.inputValue(), saved);
        await page.waitForFunction(() => !window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork());

        await inspector.getByTestId(press).click();
        if (press === "asset-regenerate") {
          const request = await until(
            () => relayed.find((text) => text.includes("李雷") && text.includes("Regenerate")),
            "the regeneration request reaches the agent",
          );
          assert.ok(request.includes(JSON.stringify(saved).slice(1, -1)), "the request carries the file's prompt");
          assert.ok(!request.includes("(no prompt)"));
        } else await inspector.getByTestId("asset-prompt-status").filter({ hasText: "Saved" }).waitFor();
        assert.equal(await editor.inputValue(), saved);
        assert.equal(readFileSync(join(project.path, DEFINITIONS), "utf8"), definitions);
      } finally {
        await browser.close();
        await native.stop();
      }
    });
  }
});
