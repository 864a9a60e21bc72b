// What the page benchmarks share: the production build in headless Chromium
// against the in-memory native side, signed in and on one conversation, with
// the browser's long-task observer recording every main-thread task over 50 ms.
import {
  openMockConversation as openConversation,
  questionsAndReplies,
  storedConversationHost,
} from "../frontend/e2e/mockConversation.mjs";

/**
 * The mock host with a project "Bench" and its conversation "Long chat" of
 * `messageCount` stored messages, paged as the native side pages them; with
 * `running`, a turn of it runs.
 */
export const chatHost = (messageCount, running) =>
  storedConversationHost({
    project: "Bench",
    title: "Long chat",
    messages: questionsAndReplies(
      messageCount,
      (i) =>
        `Reply ${i} with **bold** text, \`code\` and a list:\n- one\n- two`,
    ),
    running,
  });

/**
 * Opens the desktop on a conversation of the mock host, recording long
 * tasks. `intercept(request, page)` may answer a request itself by returning
 * true.
 */
export const openMockConversation = (server, host, options) =>
  openConversation(server, host, {
    ...options,
    initScript: () => {
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
          window.__longTasks.push(entry.duration);
      }).observe({ type: "longtask", buffered: true });
    },
  });

/** A mark in the long-task record, and the tasks since a mark. */
export const mark = (page) => page.evaluate(() => window.__longTasks.length);
export const longTasksSince = (page, from) =>
  page.evaluate((f) => window.__longTasks.slice(f), from);
