// The composer's drafts against the real native side with the scripted agent:
// text typed while the first message of a new chat goes out stays, and a
// stored draft that answers late fills the composer only while its
// conversation is still the open one.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { createProject, deliver, servePageAndMembers, until } from "./harness.mjs";
import { newChatIn, openChat, scriptedChatSkip as skip, TURN_FINALIZED, type } from "./scriptedChat.mjs";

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
});
