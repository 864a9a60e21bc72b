// The transcript of a long conversation beside the side panels, against an
// in-memory native side: read at its end, it stays at its end when a panel
// opens or closes and when the window changes size, in its short and its
// virtualised form; read further up, it stays where the user left it.
// Screenshots in both themes and both languages go to the build's
// test-artifacts folder.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { artifactsDir, chromiumAvailable, screenshotBothThemes, serveDist, switchLanguage, until } from "./harness.mjs";
import { openMockConversation, questionsAndReplies, storedConversationHost } from "./mockConversation.mjs";

const skip = chromiumAvailable() ? false : "Chromium is not installed";
const MESSAGES = 500;

/** Project "Harbour" and its conversation "Long chat" of MESSAGES stored messages. */
const longChatHost = () =>
  storedConversationHost({
    project: "Harbour",
    title: "Long chat",
    messages: questionsAndReplies(
      MESSAGES,
      (i) =>
        `Reply ${i}: the harbour scene opens on the lights over the water, the crew loads the boat and the camera follows them along the quay until the last light goes out.\n- one\n- two`,
    ),
  }).host;

describe("a long transcript beside the side panels", { skip }, () => {
  let server;
  const artifacts = artifactsDir();
  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    server = await serveDist();
  });
  after(async () => server?.close());

  it("stays at its end when a panel opens, closes or the window resizes, and stays put when read further up", async () => {
    const { browser, page } = await openMockConversation(server, longChatHost(), {
      project: "Harbour",
      conversation: "Long chat",
    });
    try {
      const transcript = page.getByTestId("chat-transcript");
      await transcript.waitFor();

      const region = page.getByTestId("conversation-scroll-region");
      const gap = () => region.evaluate((r) => Math.round(r.scrollHeight - r.scrollTop - r.clientHeight));
      const atEnd = async (what) => {
        await until(async () => (await gap()) <= 2, what, 5000).catch(async () =>
          assert.fail(`${what}: the transcript is ${await gap()} px above its end`),
        );
        // The last message is in sight, not only the scroll position.
        const shown = await page.evaluate(() => {
          const scroller = document.querySelector('[data-testid="conversation-scroll-region"]').getBoundingClientRect();
          const rows = [...document.querySelectorAll('[data-testid="transcript-row"]')];
          const last = rows.find((row) => row.textContent.includes(`Reply ${499}`));
          const box = last?.getBoundingClientRect();
          return !!box && box.bottom <= scroller.bottom + 2 && box.bottom > scroller.top;
        });
        assert.ok(shown, `${what}: the latest reply is out of sight`);
      };
      const files = page.getByTestId("panel-action-files");
      const panelOpenAndClosed = async (form) => {
        await files.click();
        await page.getByTestId("project-files-panel").waitFor();
        await atEnd(`${form}: the files panel opened`);
        await files.click();
        await page.getByTestId("project-files-panel").waitFor({ state: "detached" });
        await atEnd(`${form}: the files panel closed`);
      };

      await atEnd("the conversation opened");
      await panelOpenAndClosed("the first page");
      await page.setViewportSize({ width: 1000, height: 700 });
      await atEnd("the window made smaller");
      await page.setViewportSize({ width: 1280, height: 800 });
      await atEnd("the window made larger");

      // Every page loaded: the transcript is virtualised.
      await region.hover();
      await until(async () => {
        await page.mouse.wheel(0, -20_000);
        return (await transcript.getAttribute("data-older-messages")) === "none";
      }, "every older page");
      await page.locator('[data-testid="chat-transcript"][data-virtual="true"]').waitFor();
      await until(async () => {
        await page.mouse.wheel(0, 50_000);
        return (await gap()) <= 2;
      }, "the end again");
      await panelOpenAndClosed("all messages");
      await files.click();
      await page.getByTestId("project-files-panel").waitFor();
      await atEnd("the files panel opened for the screenshots");
      await screenshotBothThemes(page, join(artifacts, "transcript-end-files-panel-zh"));
      await switchLanguage(page, "English");
      await screenshotBothThemes(page, join(artifacts, "transcript-end-files-panel-en"), {
        light: "Light",
        dark: "Dark",
      });
      await atEnd("after the theme and language switches");
      await files.click();

      // A user reading further up is left there.
      await region.hover();
      await until(async () => {
        await page.mouse.wheel(0, -1500);
        return (await gap()) > 2000;
      }, "a place further up");
      await files.click();
      await page.getByTestId("project-files-panel").waitFor();
      await page.waitForTimeout(500);
      assert.ok((await gap()) > 1000, "a transcript read further up is not taken to its end");
    } finally {
      await browser.close();
    }
  });
});
