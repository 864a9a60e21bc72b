// The page's own instructions against the real native side with the scripted
// agent, in a drama project made in the New project dialog: an instruction a
// workbench button sends goes without the composer's attachments and leaves
// what the user typed, attached and queued as it was; a text the workbench
// puts over typed text can be undone, and stays the stored draft until the
// user edits it, whatever number or order of instructions comes; the undo
// gives back what was typed, never an instruction; an instruction pressed
// while a message goes out goes after it. A screenshot of the undo notice, in
// both themes and both languages, is kept in the build's test-artifacts folder.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  createProject,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  switchLanguage,
  until,
} from "./harness.mjs";
import { COMMAND_STARTED, newChatIn, openChat, pastePicture, scriptedChatSkip as skip, type } from "./scriptedChat.mjs";

const skills = join(repoRoot, "tests", "fixtures", "skills");
// The keys a turn's input carries, in the order the page writes them; a model name is not one of them.
const SUBMIT_KEYS = [
  "conversationId",
  "cwd",
  "content",
  "attachments",
  "workflowSkillPath",
  "selectedSkills",
  "modelConfig",
  "clientRequestId",
];

describe("the page's own instructions against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("send without the composer's attachments and never touch its text, draft or queued edit", async () => {
    const play = { resources: skills };
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await page.getByTestId("project-type-picker").getByRole("tab", { name: "voz" }).click();
      await createProject(page, "Lanterns");
      const project = (await native.call("project_list")).find((p) => p.name === "Lanterns");
      await until(() => existsSync(join(project.path, ".mirevak", "workbench.json")), "the drama folder prepared");
      // The gateway's model is chosen: an instruction needs one.
      await page.getByTestId("composer-model-select").filter({ hasNotText: "选择模型" }).waitFor();
      await page.getByTestId("panel-action-workbench").click();
      const panel = page.getByTestId("drama-workspace-panel");
      await panel.waitFor();
      await panel.getByTestId("drama-settings-toggle").click();
      const gallery = panel.getByTestId("drama-open-style-gallery");
      const composer = page.getByTestId("chat-composer-input");
      const picture = page.locator('[data-testid="composer-attachment"][data-kind="image"]');

      // A draft with a picture; the gallery button asks the agent for the style gallery in a new chat.
      await composer.fill("My own words");
      await pastePicture(page);
      await picture.waitFor();
      let mark = native.mark();
      await gallery.click();
      await native.waitForEvent(COMMAND_STARTED, mark);
      const first = play.submits.at(-1);
      assert.equal(first.content, "获取风格库");
      assert.deepEqual(first.attachments, []);
      assert.equal(first.workflowSkillPath, "drama-gen/SKILL.md");
      assert.deepEqual(Object.keys(first), SUBMIT_KEYS);
      assert.equal(await composer.inputValue(), "My own words");
      assert.equal(await picture.count(), 1);
      await until(
        async () =>
          (await native.call("conversation_get_draft", { projectId: project.id, conversationId: null }))?.content ===
          "My own words",
        "the new chat's draft kept",
      );

      // The user's message waits behind the running turn; its edit is under way when the button is pressed again.
      await type(page, "My own words");
      const rows = page.getByTestId("queued-draft");
      await rows.getByText("My own words").waitFor();
      assert.deepEqual(Object.keys(play.submits.at(-1)), SUBMIT_KEYS);
      const queuedId = play.submits.at(-1).clientRequestId;
      await rows.getByTestId("queued-draft-edit").click();
      await composer.fill("My own words, edited");
      await gallery.click();
      await until(() => play.submits.length === 3, "the instruction queued as a message of its own");
      assert.equal(play.submits.at(-1).content, "获取风格库");
      assert.deepEqual(play.submits.at(-1).attachments, []);
      await rows.nth(1).waitFor();
      assert.equal(play.calls.filter((c) => c.cmd === "codex_pending_message_update").length, 0);
      assert.equal(await composer.inputValue(), "My own words, edited");
      await page.locator('[data-testid="queued-draft"][data-editing="true"]').getByText("My own words").waitFor();

      // The edit goes to the user's own row.
      await composer.press("Enter");
      await until(() => play.calls.some((c) => c.cmd === "codex_pending_message_update"), "the edit sent");
      const update = play.calls.find((c) => c.cmd === "codex_pending_message_update").args.input;
      assert.equal(update.clientRequestId, queuedId);
      assert.equal(update.content, "My own words, edited");
      assert.equal(update.model, undefined);
      await rows.getByText("My own words, edited").waitFor();

      // A workbench text put over typed text comes with an undo that brings the typed text back, in either
      // language. The undo is pressed as soon as it shows; the pictures are of a notice the pointer rests on,
      // which keeps it however long they take.
      const merge = panel.locator('[data-drama-workbench-section-id="merge"] [data-action-id="merge-video"]');
      const replaceTypedText = async () => {
        await composer.fill("Half a thought");
        await merge.click();
        await page.getByTestId("chat-composer-inline-hint").waitFor();
        assert.equal(await composer.inputValue(), "");
      };
      for (const [language, code, undo, theme] of [
        ["中文", "zh", "撤销", undefined],
        ["English", "en", "Undo", { light: "Light", dark: "Dark" }],
      ]) {
        await switchLanguage(page, language);
        const undoButton = page.getByRole("button", { name: undo, exact: true });
        await replaceTypedText();
        await undoButton.click();
        await until(async () => (await composer.inputValue()) === "Half a thought", "the typed text back");
        await screenshotBothThemes(page, join(artifactsDir(), `instruction-undo-${code}`), theme, async () => {
          await replaceTypedText();
          await undoButton.hover();
        });
      }
      await switchLanguage(page, "中文");

      // The typed text stays the conversation's stored draft while the instruction replaces it: it is there
      // again after the user opens another conversation (which takes the notice away) and comes back.
      const conversation = first.conversationId;
      const draftOf = async (conversationId) =>
        (await native.call("conversation_get_draft", { projectId: project.id, conversationId }))?.content;
      const moveAwayAndBack = async () => {
        await newChatIn(page, "Lanterns");
        await page
          .locator(`[data-testid="project-conversation-row"][data-conversation-id="${conversation}"] button`)
          .first()
          .click();
        await page.getByTestId("user-message").first().waitFor();
      };
      await replaceTypedText();
      await until(async () => (await draftOf(conversation)) === "Half a thought", "the typed text stored");
      await moveAwayAndBack();
      await until(async () => (await composer.inputValue()) === "Half a thought", "the typed text back after a move");

      // However many instructions come, in whatever order, the typed text stays the stored draft: it is there
      // after a move away and back, and the undo gives it back, never an instruction.
      const assets = (id) => panel.locator(`[data-drama-workbench-section-id="assets"] [data-action-id="${id}"]`);
      const [identify, generate] = [assets("identify-assets"), assets("generate-assets")];
      const undo = () => page.getByRole("button", { name: "撤销", exact: true }).click();
      for (const [presses, then] of [
        [[identify, identify], moveAwayAndBack],
        [[identify, generate], undo],
        [[generate, merge, identify], undo],
      ]) {
        await composer.fill("Half a thought");
        await until(async () => (await draftOf(conversation)) === "Half a thought", "the typed text stored");
        for (const press of presses) await press.click();
        assert.notEqual(await composer.inputValue(), "Half a thought");
        await then();
        await until(async () => (await composer.inputValue()) === "Half a thought", "the typed text back");
        await moveAwayAndBack();
        await until(async () => (await composer.inputValue()) === "Half a thought", "and still there after a move");
        assert.equal(await draftOf(conversation), "Half a thought");
      }

      // The first message of a new chat goes out, held at the store until the flow lets it go.
      const firstSendHeld = async (text) => {
        await newChatIn(page, "Lanterns");
        let release;
        const held = new Promise((resolve) => (release = resolve));
        play.hold = (request) => (request.cmd === "codex_turn_submit" ? held : null);
        const submitted = play.submits.length;
        await type(page, text);
        await until(() => play.submits.length === submitted + 1, "the first message under way");
        return () => {
          play.hold = null;
          release();
        };
      };

      // Typed on while it goes out, then an instruction shown over it: once the message is through, the typed
      // text is the new conversation's draft, and the undo gives it back.
      let letGo = await firstSendHeld("Opening words");
      await composer.press("End");
      await composer.pressSequentially(" and more");
      await identify.click();
      letGo();
      await page.getByTestId("user-message").getByText("Opening words").waitFor();
      const opened = play.submits.at(-1).conversationId;
      await until(
        async () => (await draftOf(opened)) === "Opening words and more",
        "the typed text kept as the new conversation's draft",
      );
      await undo();
      await until(async () => (await composer.inputValue()) === "Opening words and more", "the typed text back");

      // An instruction pressed while it goes out is not dropped: it goes after that message, into the
      // conversation the message made.
      const submitted = play.submits.length;
      letGo = await firstSendHeld("A new chat's first words");
      await gallery.click();
      letGo();
      await until(() => play.submits.length === submitted + 2, "the instruction sent after it");
      const [opening, instruction] = play.submits.slice(submitted);
      assert.equal(opening.content, "A new chat's first words");
      assert.equal(instruction.content, "获取风格库");
      assert.equal(instruction.conversationId, opening.conversationId);
      play.release("reply");
    } finally {
      await chat.close();
    }
  });
});
