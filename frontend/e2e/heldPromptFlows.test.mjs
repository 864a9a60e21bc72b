// A prompt edit held while the drama canvas goes away, against the real
// headless program: opened again over the edit and typed back to what the
// file holds, the inspector shows that text, nothing is unsaved, and a save
// or a regeneration keeps the file's prompt.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { nativeFlowSkip, servePageAndMembers, until } from "./harness.mjs";
import { DEFINITIONS, mainPrompt, withHeldPromptProject } from "./heldPromptProject.mjs";

const skip = nativeFlowSkip();

describe("a held prompt typed back to its file's text", { skip }, () => {
  const standIns = servePageAndMembers();

  for (const press of ["asset-prompt-save", "asset-regenerate"]) {
    it(`keeps the file's prompt when the canvas comes back and ${press} is pressed`, async () => {
      const relayed = [];
      const onRequest = (request, page, relay) => {
        relayed.push(JSON.stringify(request));
        relay(request, page);
      };
      await withHeldPromptProject(
        standIns,
        async ({ page, project, inspector, editor, openLiLei, typeAtEnd }) => {
          const saved = mainPrompt(project.path);
          const definitions = readFileSync(join(project.path, DEFINITIONS), "utf8");
          const openEditable = async () => {
            await openLiLei();
            await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
          };
          await openEditable();
          assert.equal(await editor.inputValue(), saved);
          await typeAtEnd(" EDIT");

          // The canvas goes: the edit is held, and the inspector shows it again with the canvas.
          await page.getByTestId("panel-action-workbench").first().click();
          await inspector.waitFor({ state: "detached" });
          assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
          await openEditable();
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
        },
        { onRequest },
      );
    });
  }
});
