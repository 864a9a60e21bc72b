// A conversation of stored messages on the in-memory native side, and the
// desktop opened on it: what the page flows and benches that need a filled
// chat, but no real native side, start from.
import { deliver, installRelayTransport, launchBrowser } from "./harness.mjs";
import { createMockHost } from "./mockHost.mjs";

/**
 * The mock host with project `project` and its conversation `title`, whose
 * stored messages are `messages` ({ role, content }), paged as the native
 * side pages them; with `running`, a turn of it runs.
 */
export function storedConversationHost({ project, title, messages, running = false }) {
  const host = createMockHost();
  const h = host.handlers;
  const projectRow = h.project_create({ name: project });
  const conversation = h.conversation_create({ projectId: projectRow.id, title });
  const base = Date.UTC(2026, 0, 1);
  const stored = messages.map(({ role, content }, i) => ({
    id: `m-${String(i).padStart(5, "0")}`,
    conversationId: conversation.id,
    role,
    content,
    metadataJson: "{}",
    createdAt: new Date(base + i * 1000).toISOString(),
  }));
  h.conversation_list_message_page = ({ beforeCursor, limit = 100 }) => {
    const end = beforeCursor ? stored.findIndex((m) => m.id === beforeCursor.id) : stored.length;
    const start = Math.max(0, end - limit);
    const page = stored.slice(start, end);
    return {
      messages: page,
      beforeCursor: start > 0 ? { createdAt: page[0].createdAt, id: page[0].id } : null,
      hasMore: start > 0,
      totalCount: stored.length,
    };
  };
  const snapshot = () => ({
    task: running ? { taskId: "t1", status: "running" } : null,
    projection: null,
    snapshotSeq: 0,
    eventTail: [],
    pendingMessages: [],
    headEventSeq: 0,
    queuePaused: false,
  });
  h.codex_turn_attach = snapshot;
  h.codex_turn_snapshot = snapshot;
  return { host, conversation };
}

/**
 * Opens the desktop, signed in, on a conversation of the mock host.
 * `intercept(request, page)` may answer a request itself by returning true;
 * `initScript` runs in the page before its own scripts.
 */
export async function openMockConversation(
  server,
  host,
  { project, conversation, intercept = () => false, initScript },
) {
  const browser = await launchBrowser();
  try {
    await installRelayTransport(browser.context, (request, page) => {
      if (intercept(request, page)) return;
      const answer = host.answer(request);
      void deliver(
        page,
        "error" in answer ? { id: request.id, error: answer.error } : { id: request.id, ok: answer.ok },
      );
    });
    if (initScript) await browser.context.addInitScript(initScript);
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.getByTestId("login-page").waitFor();
    await page.locator('input[name="account"]').fill("mira");
    await page.locator('input[name="password"]').fill("secret-pass");
    await page.getByTestId("login-consent").check();
    await page.getByTestId("login-submit").click();
    await page.getByTestId("project-row").filter({ hasText: project }).click();
    await page.getByTestId("project-conversation-row").filter({ hasText: conversation }).click();
    return { browser, page };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

/** `count` messages, a user's question and an assistant's `reply(i)` in turn. */
export const questionsAndReplies = (count, reply) =>
  Array.from({ length: count }, (_, i) =>
    i % 2 ? { role: "assistant", content: reply(i) } : { role: "user", content: `Question ${i}` },
  );
