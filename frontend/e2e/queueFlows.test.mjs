// The composer's queue and the first send of a new chat against the real
// native side with the scripted agent: an edit of a queued message stays in
// its conversation and ends when the row goes, a removed message never shows
// as sent, and a first message the store refuses stays in the composer
// without leaving an empty conversation behind. Screenshots of the queue rows
// while editing, after a removal and after a failed first send, in both
// themes and both languages, are kept in the build's test-artifacts folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  createProject,
  screenshotBothThemes,
  servePageAndMembers,
  switchLanguage,
  until,
} from "./harness.mjs";
import {
  COMMAND_STARTED,
  newChatIn,
  openChat,
  scenario,
  scriptedChatSkip as skip,
  slowReply,
  TURN_FINALIZED,
  type,
} from "./scriptedChat.mjs";

const artifacts = artifactsDir();
mkdirSync(artifacts, { recursive: true });

/** Shots in both themes, in Chinese and then in English; the page is left in Chinese. */
async function screenshotEverywhere(page, name) {
  await screenshotBothThemes(page, join(artifacts, `${name}-zh`));
  await switchLanguage(page, "English");
  await screenshotBothThemes(page, join(artifacts, `${name}-en`), { light: "Light", dark: "Dark" });
  await switchLanguage(page, "中文");
}

const userMessages = (page) => page.getByTestId("user-message").allTextContents();
const openConversation = (page, id) =>
  page.locator(`[data-testid="project-conversation-row"][data-conversation-id="${id}"] button`).first().click();
const database = (native) => join(native.home, "mirevakvorn", "mirevakvorn.sqlite");

describe("the composer's queue and first sends against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps a queued message's edit in its conversation, ends it with the row, and never shows a removed message as sent", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await createProject(page, "Queues");
      // Conversation B, finished, on a thread of its own.
      play.release("b");
      writeFileSync(play.file, scenario(slowReply(play.cue("b"))).replaceAll("thread-1", "thread-b"));
      let mark = native.mark();
      await type(page, "Conversation B");
      await native.waitForEvent(TURN_FINALIZED, mark);
      const conversationB = play.submits.at(-1).conversationId;
      // The user moves on once the page shows the conversation, as a user sees it.
      await page.getByTestId("user-message").getByText("Conversation B").waitFor();

      // Conversation A: a running turn and a queued message.
      await newChatIn(page, "Queues");
      writeFileSync(play.file, scenario(slowReply(play.cue("a"))).replaceAll("thread-1", "thread-a"));
      mark = native.mark();
      await type(page, "Conversation A runs");
      await native.waitForEvent(COMMAND_STARTED, mark);
      const conversationA = play.submits.at(-1).conversationId;
      await type(page, "Queued in A");
      const row = page.getByTestId("queued-draft");
      await row.getByText("Queued in A").waitFor();
      await row.getByTestId("queued-draft-edit").click();
      assert.equal(await page.getByTestId("chat-composer-input").inputValue(), "Queued in A");
      await page.locator('[data-testid="queued-draft"][data-editing="true"]').waitFor();
      await screenshotEverywhere(page, "queue-editing");

      // Another conversation ends the edit: what is sent there goes there.
      await openConversation(page, conversationB);
      await page.getByTestId("user-message").getByText("Conversation B").waitFor();
      writeFileSync(play.file, scenario(slowReply(play.cue("b"))).replaceAll("thread-1", "thread-b"));
      mark = native.mark();
      await type(page, "Sent in B");
      await until(
        () => play.submits.some((input) => input.conversationId === conversationB && input.content === "Sent in B"),
        "the message sent into B",
      );
      await native.waitForEvent((e) => TURN_FINALIZED(e) && e.payload.conversationId === conversationB, mark);
      await page.getByTestId("user-message").getByText("Sent in B").waitFor();
      assert.equal(play.submits.at(-1).conversationId, conversationB);
      assert.equal(play.calls.filter((c) => c.cmd === "codex_pending_message_update").length, 0);
      // A's next turns continue its own thread.
      writeFileSync(play.file, scenario(slowReply(play.cue("a"))).replaceAll("thread-1", "thread-a"));

      // Back in A the queued row is as it was; edited and then removed, it ends the edit.
      await openConversation(page, conversationA);
      await row.getByText("Queued in A").waitFor();
      await row.getByTestId("queued-draft-edit").click();
      await row.getByTestId("queued-draft-remove").click();
      await row.waitFor({ state: "detached" });
      await until(
        () =>
          play.calls.some((c) => c.cmd === "conversation_list_message_page" && c.args.conversationId === conversationA),
        "the stored messages read again",
      );
      await page.getByTestId("user-message").getByText("Conversation A runs").waitFor();
      // The store holds the removed message as cancelled: the transcript does not show it as sent.
      await page.waitForTimeout(300);
      assert.deepEqual(await userMessages(page), ["Conversation A runs"]);
      await screenshotEverywhere(page, "queue-after-removal");

      // The next message is queued as a message of its own.
      await type(page, "After the removal");
      await row.getByText("After the removal").waitFor();
      assert.equal(await page.getByTestId("send-error-banner").count(), 0);
      assert.equal(play.submits.at(-1).content, "After the removal");
      mark = native.mark();
      play.release("a");
      const first = await native.waitForEvent(
        (e) => TURN_FINALIZED(e) && e.payload.conversationId === conversationA,
        mark,
      );
      await native.waitForEvent(
        (e) =>
          TURN_FINALIZED(e) && e.payload.conversationId === conversationA && e.payload.taskId !== first.payload.taskId,
        mark,
      );
      await row.waitFor({ state: "detached" });
      await page.locator('[data-streaming="true"]').waitFor({ state: "detached" });
      assert.deepEqual(await userMessages(page), ["Conversation A runs", "After the removal"]);
      const ran = execFileSync("sqlite3", [
        database(native),
        `SELECT content FROM conversation_pending_messages WHERE conversation_id = '${conversationA}' AND status != 'cancelled' ORDER BY created_at`,
      ])
        .toString()
        .trim();
      assert.equal(ran, "After the removal");
    } finally {
      await chat.close();
    }
  });

  it("keeps a first message the store refuses in the composer, with no empty conversation left", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await createProject(page, "Refused");
      execFileSync("sqlite3", [database(native)], {
        input:
          "PRAGMA busy_timeout=5000; CREATE TRIGGER store_down BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'database is unavailable'); END;",
      });
      await type(page, "Words worth keeping");
      await page
        .getByTestId("send-error-banner")
        .getByText(/database is unavailable/)
        .waitFor();
      assert.equal(await page.getByTestId("chat-composer-input").inputValue(), "Words worth keeping");
      const project = (await native.call("project_list")).find((p) => p.name === "Refused");
      await until(
        async () =>
          (await native.call("project_list_conversations", { projectId: project.id, includeArchived: true })).length ===
          0,
        "the empty conversation removed",
      );
      await page.getByTestId("project-conversation-row").waitFor({ state: "detached" });
      await screenshotEverywhere(page, "queue-failed-first-send");

      // Once the store takes messages again the same text goes out.
      execFileSync("sqlite3", [database(native)], { input: "PRAGMA busy_timeout=5000; DROP TRIGGER store_down;" });
      play.release("reply");
      const mark = native.mark();
      await page.getByTestId("chat-composer-input").press("Enter");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("user-message").getByText("Words worth keeping").waitFor();
      assert.equal(await page.getByTestId("chat-composer-input").inputValue(), "");
      assert.equal(
        (await native.call("project_list_conversations", { projectId: project.id, includeArchived: true })).length,
        1,
      );
    } finally {
      await chat.close();
    }
  });
});
