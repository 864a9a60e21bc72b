// What the page benchmarks share: the production build in headless Chromium
// against the in-memory native side, signed in and on one conversation, with
// the browser's long-task observer recording every main-thread task over 50 ms.
import {
  deliver,
  installRelayTransport,
  launchBrowser,
} from "../frontend/e2e/harness.mjs";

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
