// A sidebar row pressed as a question opens over it, against an in-memory
// native side: the desktop's web view keeps the row hovered under the still
// pointer, and the row must not look chosen while the page asks; the chosen
// conversation keeps its look.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { chromiumAvailable, serveDist } from "./harness.mjs";
import { openMockConversation, storedConversationHost } from "./mockConversation.mjs";

const skip = chromiumAvailable() ? false : "Chromium is not installed";

describe("a row under a question", { skip }, () => {
  let server;
  before(async () => (server = await serveDist()));
  after(async () => server?.close());

  it("shows no hover tint while a modal question lies over it", async () => {
    const { host } = storedConversationHost({
      project: "Harbour",
      title: "Long chat",
      messages: [{ role: "user", content: "Hello" }],
    });
    host.handlers.conversation_create({ projectId: host.handlers.project_list()[0].id, title: "Second" });
    const { browser, page } = await openMockConversation(server, host, {
      project: "Harbour",
      conversation: "Long chat",
    });
    try {
      // Read by the testid, not by role: what the question hides is hidden from the accessibility tree too.
      const row = (title) =>
        page.getByTestId("project-conversation-row").filter({ hasText: title }).locator("button").first();
      const background = async (title) => {
        await page.mouse.move(0, 0);
        return row(title).evaluate((element) => window.getComputedStyle(element).backgroundColor);
      };
      await row("Long chat").and(page.locator("[aria-current=true]")).waitFor();
      await row("Second").waitFor();
      const plain = await background("Second");
      const chosen = await background("Long chat");
      assert.notEqual(plain, chosen);

      // The pointer rests on "Second", as it does on a row just pressed.
      const devtools = await page.context().newCDPSession(page);
      await devtools.send("DOM.enable");
      await devtools.send("CSS.enable");
      const { root } = await devtools.send("DOM.getDocument", { depth: -1 });
      const id = await row("Second").evaluate((element) => element.closest("li").dataset.conversationId);
      const { nodeId } = await devtools.send("DOM.querySelector", {
        nodeId: root.nodeId,
        selector: `[data-conversation-id="${id}"] button`,
      });
      await devtools.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: ["hover"] });
      assert.notEqual(await background("Second"), plain, "hovered, with nothing over it, the row is tinted");

      // A question opens over the page.
      await row("Long chat").hover();
      await page
        .getByRole("button", { name: /Conversation actions for|的会话操作/ })
        .first()
        .click();
      await page.getByRole("menuitem").last().click();
      await page.getByTestId("confirm-dialog").waitFor();
      assert.equal(await background("Second"), plain, "under the question the hovered row does not look chosen");
      assert.equal(await background("Long chat"), chosen, "the chosen conversation keeps its look");
    } finally {
      await browser.close();
    }
  });
});
