// What the page benchmarks share: the production build in headless Chromium
// against the in-memory native side, signed in and on one conversation, with
// the browser's long-task observer recording every main-thread task over 50 ms.
import {
  deliver,
  installRelayTransport,
  launchBrowser,
} from "../frontend/e2e/harness.mjs";
import { createMockHost } from "../frontend/e2e/mockHost.mjs";

/**
 * The mock host with a project "Bench" and its conversation "Long chat" of
 * `messageCount` stored messages, paged as the native side pages them; with
 * `running`, a turn of it runs.
 */
export function chatHost(messageCount, running) {
  const host = createMockHost();
  const h = host.handlers;
  const project = h.project_create({ name: "Bench" });
  const conversation = h.conversation_create({
    projectId: project.id,
    title: "Long chat",
  });
  const base = Date.UTC(2026, 0, 1);
  const stored = Array.from({ length: messageCount }, (_, i) => ({
    id: `m-${String(i).padStart(5, "0")}`,
    conversationId: conversation.id,
    role: i % 2 ? "assistant" : "user",
    content:
      i % 2
        ? `Reply ${i} with **bold** text, \`code\` and a list:\n- one\n- two`
        : `Question ${i}`,
    metadataJson: "{}",
    createdAt: new Date(base + i * 1000).toISOString(),
  }));
  h.conversation_list_message_page = ({ beforeCursor, limit = 100 }) => {
    const end = beforeCursor
      ? stored.findIndex((m) => m.id === beforeCursor.id)
      : stored.length;
    const start = Math.max(0, end - limit);
    const messages = stored.slice(start, end);
    return {
      messages,
      beforeCursor:
        start > 0
          ? { createdAt: messages[0].createdAt, id: messages[0].id }
          : null,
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
 * Opens the desktop on a conversation of the mock host. `intercept(request,
 * page)` may answer a request itself by returning true.
 */
export async function openMockConversation(
  server,
  host,
  { project, conversation, intercept = () => false },
) {
  const browser = await launchBrowser();
  await installRelayTransport(browser.context, (request, page) => {
    if (intercept(request, page)) return;
    const answer = host.answer(request);
    void deliver(
      page,
      "error" in answer
        ? { id: request.id, error: answer.error }
        : { id: request.id, ok: answer.ok },
    );
  });
  await browser.context.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        window.__longTasks.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await page.getByTestId("login-page").waitFor();
  await page.locator('input[name="account"]').fill("mira");
  await page.locator('input[name="password"]').fill("secret-pass");
  await page.getByTestId("login-consent").check();
  await page.getByTestId("login-submit").click();
  await page.getByTestId("project-row").filter({ hasText: project }).click();
  await page
    .getByTestId("project-conversation-row")
    .filter({ hasText: conversation })
    .click();
  return { browser, page };
}

/** A mark in the long-task record, and the tasks since a mark. */
export const mark = (page) => page.evaluate(() => window.__longTasks.length);
export const longTasksSince = (page, from) =>
  page.evaluate((f) => window.__longTasks.slice(f), from);
