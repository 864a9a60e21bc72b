// A held prompt edit whose file changes or goes while the canvas is away,
// against the real headless program: the page's question says why its save
// was not done and stays; a save again lays the edit over the file as it is
// now (what the agent added elsewhere stays); a deleted file is named in the
// inspector's notice, and its action writes the edit back; a conversation
// archived while the edit's own save is on its way waits for that save.
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  nativeFlowSkip,
  resizeWindow,
  servePageAndMembers,
  settleAnimations,
  switchLanguage,
  switchTheme,
  until,
  withSidebar,
} from "./harness.mjs";
import { DEFINITIONS, definitionsOf, mainPrompt, withHeldPromptProject } from "./heldPromptProject.mjs";

const skip = nativeFlowSkip();
const shots = join(artifactsDir(), "held-edit-refusals");
const LANGUAGES = [
  { code: "en", label: "English", themes: { light: "Light", dark: "Dark" } },
  { code: "zh", label: "中文", themes: { light: "浅色", dark: "深色" } },
];

/**
 * Screenshots of what `show(width)` brings up, in both languages and themes,
 * at each of `widths` (wide and 400 px); `hide` puts it away again, as the
 * switches lie under it. Ends in English, light, at the wide size.
 */
async function shootEveryWay(page, name, show, hide, widths = [1280, 400]) {
  mkdirSync(shots, { recursive: true });
  for (const width of widths) {
    for (const language of LANGUAGES) {
      for (const theme of ["light", "dark"]) {
        // The switches are in the sidebar's account menu, which a narrow window does not show.
        await resizeWindow(page, 1280, 800);
        await withSidebar(page);
        await switchLanguage(page, language.label);
        await switchTheme(page, theme, language.themes[theme]);
        await resizeWindow(page, width, 800);
        await show(width);
        await settleAnimations(page);
        await page.screenshot({ path: join(shots, `${name}-${width}-${language.code}-${theme}.png`) });
        await hide();
      }
    }
  }
  await resizeWindow(page, 1280, 800);
  await withSidebar(page);
  await switchLanguage(page, "English");
  await switchTheme(page, "light", "Light");
}
/** The prompt in the file, or null while the file is not there (or not yet whole). */
const promptIfThere = (root) => {
  try {
    return mainPrompt(root);
  } catch {
    return null;
  }
};

describe("a held prompt edit whose file changed or went unseen", { skip }, () => {
  const standIns = servePageAndMembers();

  /**
   * Opens the project with a conversation, and another project with one;
   * types into 李雷's prompt and leaves the canvas for the workbench.
   * `holdWrites(gate)` keeps the page's file writes from the native side
   * until `gate` settles, and answers once the first of them was sent.
   */
  async function withHeldEdit(flow) {
    let gate = null;
    let writeSent = () => {};
    const holdWrites = (until) => {
      gate = until;
      return new Promise((resolve) => (writeSent = resolve));
    };
    const onRequest = (request, page, relay) => {
      if (!gate || request.cmd !== "project_write_workspace_file") return relay(request, page);
      writeSent();
      void gate.then(() => relay(request, page));
    };
    const prepare = async (native, project) => {
      const other = await native.call("project_create", { name: "Other" });
      await native.call("conversation_create", { projectId: other.id, title: "Elsewhere" });
      return native.call("conversation_create", {
        projectId: project.id,
        title: "Casting",
        workflowSkillPath: "drama-gen/SKILL.md",
      });
    };
    await withHeldPromptProject(
      standIns,
      async ({ native, page, project, prepared, inspector, openLiLei, typeAtEnd }) => {
        const saved = mainPrompt(project.path);
        /** The canvas goes for the workbench: an edit in the inspector is held. */
        const leaveCanvas = async () => {
          await page.getByTestId("panel-action-workbench").first().click();
          await inspector.waitFor({ state: "detached" });
        };
        await openLiLei();
        await typeAtEnd(" EDIT");
        await leaveCanvas();
        const context = { native, page, project, conversation: prepared, saved, inspector };
        await flow({ ...context, openLiLei, typeAtEnd, leaveCanvas, holdWrites });
      },
      { onRequest, prepare },
    );
  }

  it("says in the question that the file changed, keeps it, and a save again writes over the new file", async () => {
    await withHeldEdit(async ({ page, project, saved }) => {
      const root = project.path;
      const dialog = page.getByRole("alertdialog");
      // The agent adds a member of its own; each rewrite is a version the edit has not seen.
      let rewrites = 0;
      const agentRewrites = () => {
        rewrites += 1;
        writeFileSync(
          join(root, DEFINITIONS),
          JSON.stringify({ ...definitionsOf(root), addedByAgent: rewrites }, null, 2),
        );
      };
      // The window closing asks; its answer is read once the question is settled.
      const closeWindow = () =>
        page.evaluate(() => {
          window.__closeAnswer = window.__MIREVAK_PAGE_CLOSE__.confirmClose();
        });
      await shootEveryWay(
        page,
        "question-file-changed",
        async () => {
          agentRewrites();
          await closeWindow();
          await page.getByTestId("confirm-dialog-confirm").click();
          await page.getByTestId("unsaved-edit-refusal").waitFor();
        },
        async () => {
          await page.keyboard.press("Escape");
          await dialog.waitFor({ state: "detached" });
        },
      );
      assert.equal(mainPrompt(root), saved, "nothing was written");

      agentRewrites();
      await closeWindow();
      await dialog.getByText("has changes that are not saved").waitFor();
      await page.getByTestId("confirm-dialog-confirm").click();
      await page
        .getByTestId("unsaved-edit-refusal")
        .filter({ hasText: `${DEFINITIONS} changed on disk since the edit began` })
        .waitFor();
      assert.equal(mainPrompt(root), saved, "nothing was written");
      assert.equal(await dialog.isVisible(), true, "the question stays with its choices");
      await page.getByTestId("confirm-dialog-secondary").waitFor();

      await page.getByTestId("confirm-dialog-confirm").click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => window.__closeAnswer), true);
      assert.equal(mainPrompt(root), `${saved} EDIT`);
      assert.equal(definitionsOf(root).addedByAgent, rewrites, "what the agent added stays");
    });
  });

  it("names the deleted file in the inspector's notice, and writes the edit back", async () => {
    await withHeldEdit(async ({ page, project, saved, inspector, openLiLei, typeAtEnd, leaveCanvas }) => {
      const root = project.path;
      const characters = definitionsOf(root).characters.length;
      const notice = page.getByRole("alertdialog");
      let edited = `${saved} EDIT`;
      /** The file goes under the held edit, and the canvas is opened again: the notice names it. */
      const deleteAndOpen = async () => {
        rmSync(join(root, DEFINITIONS));
        await openLiLei();
        await notice.filter({ hasText: DEFINITIONS }).waitFor();
      };
      /** The edit is in the file again, and nothing is left unsaved. */
      const writtenBack = async () => {
        await until(() => promptIfThere(root) === edited, "the edit written back as the file");
        await page.waitForFunction(() => !window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork());
        assert.equal(definitionsOf(root).characters.length, characters, "the file as it was read, with the edit");
      };
      // Once the notice is up the user has chosen; each shot sees a notice of
      // its own, and the notice's own action writes that edit back.
      await shootEveryWay(
        page,
        "notice-file-deleted",
        deleteAndOpen,
        async () => {
          await page.getByTestId("confirm-dialog-confirm").click();
          await notice.waitFor({ state: "detached" });
          await writtenBack();
          // The next shot's edit, typed in the inspector still open, held as the canvas goes.
          await typeAtEnd(" EDIT");
          edited += " EDIT";
          await leaveCanvas();
        },
        // The notice is the canvas inspector's: a 400 px window has no room for the canvas beside the chat.
        [1280],
      );

      // Kept editing, the notice does not come again for the same deletion;
      // the inspector, opened again, still writes the edit back as the file.
      await deleteAndOpen();
      await notice.getByText("The file was deleted on disk").waitFor();
      await notice.getByText(`${DEFINITIONS} was deleted by another program`).waitFor();
      await notice.getByRole("button", { name: "Keep editing" }).click();
      await notice.waitFor({ state: "detached" });
      await leaveCanvas();
      await openLiLei();
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      assert.equal(await inspector.getByTestId("asset-prompt-editor").inputValue(), edited);
      assert.equal(await notice.count(), 0);
      await inspector.getByTestId("asset-prompt-save").click();
      await writtenBack();
    });
  });

  it("archives the conversation once the edit's own save on its way is done", async () => {
    await withHeldEdit(async ({ native, page, project, conversation, saved, inspector, openLiLei, holdWrites }) => {
      const root = project.path;
      let release = () => {};
      const sent = holdWrites(new Promise((resolve) => (release = resolve)));
      await openLiLei();
      await inspector.getByTestId("asset-prompt-save").click();
      await sent;

      // Archiving the open conversation closes its panels: the edit is asked about.
      await withSidebar(page);
      const row = page.getByTestId("project-conversation-row").filter({ hasText: "Casting" });
      await row.locator("button").first().click();
      await row.locator("[aria-current=true]").waitFor();
      await row.hover();
      await row.getByRole("button", { name: /Conversation actions for/ }).click();
      await page.getByRole("menuitem", { name: "Archive" }).click();
      await page.getByTestId("confirm-dialog-confirm").click();
      const question = page.getByRole("alertdialog").filter({ hasText: "has changes that are not saved" });
      await question.waitFor();
      await question.getByTestId("confirm-dialog-confirm").click();
      assert.equal(promptIfThere(root), saved, "the save is still on its way");

      release();
      await row.waitFor({ state: "detached" });
      const stored = (
        await native.call("project_list_conversations", { projectId: project.id, includeArchived: true })
      ).find((c) => c.id === conversation.id);
      assert.equal(stored.archived, true);
      assert.equal(mainPrompt(root), `${saved} EDIT`);
      await page.waitForFunction(() => !window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork());
    });
  });

  it("moves the highlight to another project's conversation only once the user chooses to leave", async () => {
    await withHeldEdit(async ({ page }) => {
      const row = (title) =>
        page.getByTestId("project-conversation-row").filter({ hasText: title }).locator("button").first();
      const casting = row("Casting");
      const elsewhere = row("Elsewhere");
      await withSidebar(page);
      await casting.click();
      await casting.and(page.locator("[aria-current=true]")).waitFor();
      await page
        .getByTestId("project-row")
        .filter({ hasText: "Other" })
        .getByRole("button", { name: /Other/ })
        .first()
        .click();
      await elsewhere.waitFor();
      // How a row looks, the pointer away from it: its background and outline.
      const styleOf = (target) =>
        target.evaluate((element) => {
          const style = window.getComputedStyle(element);
          return `${style.backgroundColor} ${style.outlineStyle}`;
        });
      const looks = async (target) => {
        await page.mouse.move(0, 0);
        return styleOf(target);
      };
      const plain = await looks(elsewhere);
      const chosen = await looks(casting);
      assert.notEqual(plain, chosen);

      // The desktop's web view keeps the pressed row hovered while the
      // question opens over the still pointer; the flow holds it so too.
      const devtools = await page.context().newCDPSession(page);
      await devtools.send("DOM.enable");
      await devtools.send("CSS.enable");
      const holdHover = async (target, held = true) => {
        const { root } = await devtools.send("DOM.getDocument", { depth: -1 });
        const id = await target.evaluate((element) => element.closest("li").dataset.conversationId);
        const { nodeId } = await devtools.send("DOM.querySelector", {
          nodeId: root.nodeId,
          selector: `[data-conversation-id="${id}"] button`,
        });
        await devtools.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: held ? ["hover"] : [] });
      };

      await elsewhere.click();
      const question = page.getByRole("alertdialog").filter({ hasText: "has changes that are not saved" });
      await question.waitFor();
      await settleAnimations(page);
      await holdHover(elsewhere);
      const pressed = await styleOf(elsewhere);
      await holdHover(elsewhere, false);
      assert.equal(pressed, plain, "the pressed row does not look chosen while the question asks");
      assert.equal(await looks(casting), chosen);

      await question.getByRole("button", { name: "Keep editing" }).click();
      await question.waitFor({ state: "detached" });
      assert.equal(await casting.getAttribute("aria-current"), "true", "kept editing: the highlight stays");
      assert.equal(await looks(casting), chosen);

      await elsewhere.click();
      await question.waitFor();
      await page.getByTestId("confirm-dialog-secondary").click();
      await elsewhere.and(page.locator("[aria-current=true]")).waitFor();
      await until(async () => (await looks(elsewhere)) === chosen, "the highlight on the conversation left for");
    });
  });

  // Not held-edit faults, but met on the same way: a turn the native side
  // refused, stored in its words, and a settings document that is not JSON.
  it("shows a stored native refusal and a broken project document in the page's language", async () => {
    await withHeldEdit(async ({ native, page, project, conversation }) => {
      const refusal = "无法为 Codex 创建独立的 cgroup，未启动 Codex";
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "assistant",
        content: "Starting Codex.",
        metadataJson: JSON.stringify({
          codexAppServer: true,
          codexTaskId: "refused",
          codexTerminalStatus: "failed",
          codexErrorMessage: refusal,
        }),
      });
      writeFileSync(join(project.path, ".mirevak", "project.json"), '{ "projectConfig": { "visualStyle": ');
      await page.getByTestId("drama-refresh").click();
      await withSidebar(page);
      await page.getByTestId("project-conversation-row").filter({ hasText: "Casting" }).click();
      const failure = page.getByTestId("assistant-error");
      await failure.filter({ hasText: "Could not make a cgroup of its own for Codex" }).waitFor();
      const strip = page.getByTestId("document-refused").filter({ hasText: ".mirevak/project.json" });
      await strip.filter({ hasText: "JSON parse error" }).waitFor();
      await shootEveryWay(
        page,
        "refusal-and-broken-settings",
        // A narrow window has no room for the panel beside the chat: the chat's red box is what shows.
        (width) => (width === 1280 ? strip : failure).waitFor(),
        () => undefined,
      );
      await switchLanguage(page, "中文");
      await failure.filter({ hasText: refusal }).waitFor();
      await strip.filter({ hasText: "JSON 解析错误" }).waitFor();
    });
  });
});
