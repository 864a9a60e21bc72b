// A conversation reported to support against the real native side with the
// scripted agent: what the report carries away has its keys and home-folder
// paths redacted (also a key quoted as JSON writes it), while web addresses
// stay whole.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { createProject, servePageAndMembers, until } from "./harness.mjs";
import { openChat, scriptedChatSkip as skip, TURN_FINALIZED, type } from "./scriptedChat.mjs";

describe("a conversation report against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("redacts dotted and quoted keys and home-folder paths and leaves web addresses whole", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await createProject(page, "Reported");
      play.release("reply");
      const mark = native.mark();
      await type(page, "My key sk-live.1234567890abcdef, see https://example.com/home/page and /home/mira/film.mp4");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("assistant-message").getByText("harbour").waitFor();

      await page.getByTestId("report-entry").click();
      await page.getByTestId("report-continue").click();
      await page
        .getByTestId("report-description")
        .fill('It printed sk-live.1234567890abcdef from https://example.com/home/page with {"auth.token": "s3cr3t"}');
      await page.getByTestId("report-submit").click();
      const report = await until(
        () => play.calls.find((c) => c.cmd === "support_submit_conversation_report")?.args.payload,
        "the report handed to the native side",
      );
      const user = report.messages.find((m) => m.role === "user");
      assert.equal(user.content, "My key [REDACTED], see https://example.com/home/page and [REDACTED_PATH]");
      assert.equal(
        report.issue.description,
        "It printed [REDACTED] from https://example.com/home/page with {[REDACTED]}",
      );
    } finally {
      await chat.close();
    }
  });
});
