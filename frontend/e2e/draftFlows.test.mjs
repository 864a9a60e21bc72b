// The composer's drafts against the real native side with the scripted agent:
// text typed while the first message of a new chat goes out stays, wherever
// the user went meanwhile, a picture attached while a message goes out stays
// in the composer, a stored draft that answers late fills the composer
// only while its conversation is still the open one, and a conversation's
// draft comes back after a reload, also one typed just before it or before
// the window closes.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { createProject, deliver, servePageAndMembers, until } from "./harness.mjs";
import { newChatIn, openChat, pastePicture, scriptedChatSkip as skip, TURN_FINALIZED, type } from "./scriptedChat.mjs";

/** A gate the flow opens by hand. */
function gate() {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  return { opened, open };
}

const conversationRow = (page, id) =>
  page.locator(`[data-testid="project-conversation-row"][data-conversation-id="${id}"] button`).first();

describe("the composer's drafts against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps text typed during a first send, and never fills one conversation with another's late draft", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      play.release("reply");
      await createProject(page, "Drafts");
      const project = (await native.call("project_list")).find((p) => p.name === "Drafts");
      const composer = page.getByTestId("chat-composer-input");
      // The draft the store holds for a conversation of the project, once it is `content`.
      const untilDraft = (conversationId, content, what) =>
        until(
          async () =>
            (await native.call("conversation_get_draft", { projectId: project.id, conversationId }))?.content ===
            content,
          what,
        );

      // The first message's turn is held at the store while the user types on.
      const submit = gate();
      play.hold = (request) => (request.cmd === "codex_turn_submit" ? submit.opened : null);
      let mark = native.mark();
      await type(page, "First message");
      await until(() => play.calls.some((c) => c.cmd === "codex_turn_submit"), "the first send under way");
      await composer.fill("Typed meanwhile");
      play.hold = null;
      submit.open();
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("user-message").getByText("First message").waitFor();
      const conversationA = play.submits.at(-1).conversationId;
      assert.equal(await composer.inputValue(), "Typed meanwhile");
      await untilDraft(conversationA, "Typed meanwhile", "the typed text kept as the conversation's draft");

      // A second conversation, B, with nothing left in its composer.
      await newChatIn(page, "Drafts");
      mark = native.mark();
      await type(page, "Second conversation");
      await native.waitForEvent(TURN_FINALIZED, mark);
      const conversationB = play.submits.at(-1).conversationId;
      assert.notEqual(conversationB, conversationA);
      await page.getByTestId("user-message").getByText("Second conversation").waitFor();

      await composer.fill("B's draft");
      await untilDraft(conversationB, "B's draft", "B's draft saved");

      // A's draft answers (as a busy store would) only after B is open again with its own draft.
      let draftA = null;
      play.hold = (request, page) => {
        if (request.cmd !== "conversation_get_draft" || request.args.conversationId !== conversationA) return null;
        draftA = { id: request.id, page };
        return new Promise(() => {});
      };
      await conversationRow(page, conversationA).click();
      await until(() => draftA !== null, "A's draft asked for");
      await conversationRow(page, conversationB).click();
      await page.getByTestId("user-message").getByText("Second conversation").waitFor();
      await until(async () => (await composer.inputValue()) === "B's draft", "B's draft shown");
      await deliver(draftA.page, { id: draftA.id, ok: { content: "A's late draft" } });
      // Typing in B goes on from B's own draft and is saved as B's, whenever A's answer reached the page.
      await composer.press("End");
      await composer.pressSequentially(" and more");
      await untilDraft(conversationB, "B's draft and more", "B's own draft saved");
      assert.equal(await composer.inputValue(), "B's draft and more");
    } finally {
      await chat.close();
    }
  });

  it("keeps what the user typed or attached while a message goes out, wherever they went meanwhile", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      play.release("reply");
      await createProject(page, "Elsewhere");
      await createProject(page, "Moves");
      const projects = await native.call("project_list");
      const [moves, elsewhere] = ["Moves", "Elsewhere"].map((name) => projects.find((p) => p.name === name).id);
      const composer = page.getByTestId("chat-composer-input");
      const draftOf = async (projectId, conversationId) =>
        (await native.call("conversation_get_draft", { projectId, conversationId }))?.content ?? "";
      const untilDraft = (projectId, conversationId, content, what) =>
        until(async () => (await draftOf(projectId, conversationId)) === content, what);
      // The next request of `cmd`, held at the store until the flow lets it go.
      const holdNext = (cmd) => {
        const held = gate();
        play.hold = (request) => {
          if (request.cmd !== cmd) return null;
          play.hold = null;
          return held.opened;
        };
        return held;
      };
      const sent = (text) => page.getByTestId("user-message").getByText(text).waitFor();
      const callsOf = (cmd) => play.calls.filter((c) => c.cmd === cmd).length;
      // Sends `text` with the next `held` request held, once the page has asked for it.
      const sendHeld = async (text, held) => {
        const release = holdNext(held);
        const calls = callsOf(held);
        mark = native.mark();
        await type(page, text);
        await until(() => callsOf(held) > calls, `${held} under way`);
        return release;
      };

      // A conversation to go to meanwhile.
      let mark = native.mark();
      await type(page, "Earlier conversation");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await sent("Earlier conversation");
      const earlier = play.submits.at(-1).conversationId;

      // The first message goes out (held at the store); the user types on, and goes elsewhere before it is through.
      const firstSendThenMove = async (text, held, move) => {
        await newChatIn(page, "Moves");
        const release = await sendHeld(text, held);
        await composer.press("End");
        await composer.pressSequentially(" +more");
        await untilDraft(moves, null, `${text} +more`, "the new chat's draft saved as typed");
        await move();
        release.open();
        await native.waitForEvent(TURN_FINALIZED, mark);
        return play.submits.at(-1).conversationId;
      };

      // Into another conversation: the typed text becomes the new conversation's draft, the other keeps its own.
      let created = await firstSendThenMove("First", "codex_turn_submit", () => conversationRow(page, earlier).click());
      await untilDraft(moves, created, "First +more", "the typed text kept as the new conversation's draft");
      assert.equal(await draftOf(moves, null), "");
      assert.equal(await composer.inputValue(), "");
      await conversationRow(page, created).click();
      await until(async () => (await composer.inputValue()) === "First +more", "the typed text shown there");

      // Into the new conversation itself, opened from the sidebar before its message is through.
      created = await firstSendThenMove("Second", "codex_turn_submit", () =>
        conversationRow(page, play.submits.at(-1).conversationId).click(),
      );
      await sent("Second");
      await until(async () => (await composer.inputValue()) === "Second +more", "the typed text in its composer");
      await untilDraft(moves, created, "Second +more", "and kept as its draft");
      assert.equal(await draftOf(moves, null), "");

      // Into another project while the conversation is still being made: the typed text stays this project's.
      created = await firstSendThenMove("Third", "conversation_create", () => newChatIn(page, "Elsewhere"));
      await untilDraft(moves, created, "Third +more", "the typed text kept in its own project");
      assert.equal(await draftOf(elsewhere, null), "");
      assert.equal(await composer.inputValue(), "");

      // A picture attached while a message goes out into the open conversation stays in the composer, unsent.
      await conversationRow(page, created).click();
      await sent("Third");
      const picture = page.locator('[data-testid="composer-attachment"][data-kind="image"]');
      const release = await sendHeld("Fourth", "codex_turn_submit");
      await pastePicture(page);
      await picture.waitFor();
      release.open();
      await native.waitForEvent(TURN_FINALIZED, mark);
      await sent("Fourth");
      assert.deepEqual(play.submits.at(-1).attachments, []);
      assert.equal(await composer.inputValue(), "");
      assert.equal(await picture.count(), 1);
      await page.getByTestId("composer-attachment").getByRole("button").first().click();
      await picture.waitFor({ state: "detached" });

      // The same project's New chat pressed meanwhile starts an empty new chat; the typed text goes with the new
      // conversation.
      created = await firstSendThenMove("Fifth", "codex_turn_submit", () => newChatIn(page, "Moves"));
      await untilDraft(moves, created, "Fifth +more", "the typed text kept as the new conversation's draft");
      assert.equal(await composer.inputValue(), "");
      assert.equal(await draftOf(moves, null), "");
    } finally {
      await chat.close();
    }
  });

  it("brings the open conversation's draft back after a reload, also one typed just before", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      play.release("reply");
      await createProject(page, "Reloads");
      const project = (await native.call("project_list")).find((p) => p.name === "Reloads");
      const composer = page.getByTestId("chat-composer-input");
      const mark = native.mark();
      await type(page, "First message");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("user-message").getByText("First message").waitFor();
      const conversation = play.submits.at(-1).conversationId;
      const draft = async () =>
        (await native.call("conversation_get_draft", { projectId: project.id, conversationId: conversation }))
          ?.content ?? "";
      const reloaded = async (shown) => {
        await page.reload();
        await page.getByTestId("user-message").getByText("First message").waitFor();
        await until(async () => (await composer.inputValue()) === shown, `"${shown}" back in the composer`);
      };

      // A stored draft.
      await composer.fill("Stored draft");
      await until(async () => (await draft()) === "Stored draft", "the draft stored");
      await reloaded("Stored draft");

      // Typed on, and reloaded at once: before the draft's delay is over.
      await composer.press("End");
      await composer.pressSequentially(" and more");
      await reloaded("Stored draft and more");
      assert.equal(await draft(), "Stored draft and more");

      // Typed, and the window closes at once: the page says it holds work, and stores it before it answers.
      await composer.fill("Before the window closes");
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.confirmClose()), true);
      assert.equal(await draft(), "Before the window closes");
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), false);
    } finally {
      await chat.close();
    }
  });
});
