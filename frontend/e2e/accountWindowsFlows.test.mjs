// The credits windows, the notifications and the conversation report against
// the real native side and the stand-in member service, which here plays the
// payment service, the notification stream and the support desk.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  openWindow,
  pastStartup,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  until,
} from "./harness.mjs";

const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });

const THEMES = { zh: { light: "浅色", dark: "深色" }, en: { light: "Light", dark: "Dark" } };

/** The desktop signed in; windows the page asks the shell for open as pages of the same browser. */
async function openDesktop({ server, members }) {
  const native = await startNative({ env: members.env });
  const browser = await launchBrowser();
  const created = [];
  // Every open of a credits window, new or reused, ends by focusing it.
  const focused = [];
  const windows = new Map();
  // One window opens at a time, so that each new page is matched to its request.
  let opening = Promise.resolve();
  await installRelayTransport(browser.context, (request, page) => {
    if (request.cmd === "plugin:webview|create_webview_window") {
      const { options } = request.args;
      created.push(options);
      opening = opening.then(async () => {
        const opened = await openWindow(browser.context);
        await opened.setViewportSize({ width: options.width, height: options.height });
        windows.set(options.label, opened);
        await opened.goto(options.url);
      });
    }
    if (request.cmd === "plugin:window|set_focus") focused.push(request.args.label);
    native.relay(request, page);
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await signInToDesktop(page);
  const base = members.env.MIREVAK_API_BASE_URL;
  return {
    page,
    native,
    created,
    /** How many times the window of `label` was focused, opened anew or again. */
    focusCount: (label) => focused.filter((each) => each === label).length,
    /** The window of `label` once the shell was asked for it. */
    async window(label) {
      while (!windows.has(label)) await new Promise((ok) => setTimeout(ok, 50));
      const opened = windows.get(label);
      await pastStartup(opened, opened.getByTestId(label === "recharge" ? "recharge-page" : "credits-detail-page"));
      return opened;
    },
    dev: (path, body) =>
      fetch(new URL(`dev/${path}`, base), body === undefined ? {} : { method: "POST", body: JSON.stringify(body) })
        .then((r) => r.json())
        .then((envelope) => envelope.data),
    async close() {
      await browser.close();
      await native.stop();
    },
  };
}

async function accountCredits(page) {
  await page.getByTestId("account-button").click();
  const text = await page.getByTestId("account-credits").innerText();
  await page.keyboard.press("Escape");
  return text;
}

/** Switches the desktop's theme or language from its account menu. */
async function chooseInMenu(page, name) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name, exact: true }).click();
  await page.keyboard.press("Escape");
}

/** Screenshots of `shot` in both themes and both languages, switched on the desktop as a user does. */
async function screenshotsOf(desktop, shot, name, testId) {
  for (const language of ["zh", "en"]) {
    await chooseInMenu(desktop, language === "zh" ? "中文" : "English");
    // The language is read when a window starts.
    await shot.reload();
    await pastStartup(shot, shot.getByTestId(testId));
    await shot
      .getByTestId(testId === "recharge-page" ? "recharge-qr" : "credits-transaction-row")
      .first()
      .waitFor();
    await shot.waitForFunction((lang) => document.documentElement.lang.startsWith(lang), language);
    for (const theme of ["light", "dark"]) {
      await chooseInMenu(desktop, THEMES[language][theme]);
      await shot.waitForFunction((t) => document.documentElement.classList.contains(t), theme);
      await shot.screenshot({ path: join(artifactsDir(), `${name}-${language}-${theme}.png`) });
    }
  }
  await chooseInMenu(desktop, "中文");
  await chooseInMenu(desktop, THEMES.zh.light);
}

describe("credits windows and notifications against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("orders credits with a QR code, and the paid order refreshes the desktop's balance", async () => {
    const app = await openDesktop(standIns);
    try {
      const { page } = app;
      assert.match(await accountCredits(page), /1,280/);
      await page.getByTestId("sidebar-recharge").click();
      const recharge = await app.window("recharge");
      assert.deepEqual(
        { ...app.created[0], url: new URL(app.created[0].url).searchParams.get("view") },
        {
          label: "recharge",
          url: "recharge",
          title: "充值",
          width: 860,
          height: 760,
          minWidth: 720,
          minHeight: 640,
          center: true,
          resizable: true,
        },
      );
      // The first preset is ordered at once; its QR code is the native SVG.
      const qr = recharge.getByTestId("recharge-qr");
      await qr.waitFor();
      assert.match(decodeURIComponent(await qr.getAttribute("src")), /^data:image\/svg\+xml;charset=utf-8,<svg/);
      const orderText = await recharge.getByTestId("recharge-order").innerText();
      const orderNo = orderText.match(/DEV\d+/)[0];
      assert.match(orderText, /20元/);

      // The entry again focuses the open window instead of making a second.
      await page.getByTestId("sidebar-recharge").click();
      await page.getByTestId("account-button").click();
      await page.getByTestId("account-recharge").click();
      // Both entries have focused the window, which follows any creation.
      await until(() => app.focusCount("recharge") >= 3, "the recharge window focused from both entries");
      assert.equal(app.created.length, 1);

      await app.dev(`orders/${orderNo}/paid`, {});
      await recharge.locator('[data-testid="recharge-status"][data-status="success"]').waitFor();
      // 20 yuan are 5,000 credits; the desktop learns of them from the window's event.
      await page.getByTestId("account-button").click();
      await page.getByTestId("account-credits").filter({ hasText: "6,280" }).waitFor();
      await page.keyboard.press("Escape");

      // A custom amount below the minimum is refused in place.
      await recharge.getByTestId("recharge-custom-amount").fill("9.99");
      await recharge.getByText("充值金额不能低于 10 元").first().waitFor();
      await recharge.getByTestId("recharge-custom-amount").fill("");
      await recharge.getByTestId("recharge-preset").first().click();
      await qr.waitFor();
      await screenshotsOf(page, recharge, "recharge-window", "recharge-page");
    } finally {
      await app.close();
    }
  });

  it("browses credit transactions by tab and page, and reads the credit note", async () => {
    const app = await openDesktop(standIns);
    try {
      const { page } = app;
      await page.getByTestId("account-button").click();
      await page.getByTestId("account-credits").click();
      const credits = await app.window("credits-detail");
      const rows = credits.getByTestId("credits-transaction-row");
      await rows.first().waitFor();
      assert.equal(await rows.count(), 3);
      assert.match(await rows.first().innerText(), /充值[\s\S]*\+5,000/);
      assert.match(await rows.nth(1).innerText(), /Storyboard picture[\s\S]*消费 · 成功[\s\S]*-13/);

      await credits.getByTestId("credits-tab-aiChat").click();
      await credits.getByTestId("credits-page-info").filter({ hasText: "第 1 / 2 页" }).waitFor();
      await credits.getByTestId("credits-total").filter({ hasText: "共 45 条记录" }).waitFor();
      await credits.getByTestId("credits-next-page").click();
      await credits.getByTestId("credits-page-info").filter({ hasText: "第 2 / 2 页" }).waitFor();
      await rows.first().filter({ hasText: "TX2030" }).waitFor();
      assert.equal(await rows.count(), 15);
      assert.equal(await credits.getByTestId("credits-next-page").isDisabled(), true);

      // The note drops the item naming a feature this application lacks and renumbers the rest.
      await credits.getByTestId("credits-tab-notes").click();
      const note = credits.getByTestId("credits-note-plain-text").or(credits.getByTestId("credits-note-markdown"));
      await note.filter({ hasText: "视频每秒" }).waitFor();
      const noteText = await note.innerText();
      assert.doesNotMatch(noteText, /音色自动匹配/);
      assert.match(noteText, /2\. 视频每秒 40 积分。/);

      await credits.getByTestId("credits-tab-generation").click();
      await rows.first().waitFor();
      await screenshotsOf(page, credits, "credits-window", "credits-detail-page");
    } finally {
      await app.close();
    }
  });

  it("shows a notification from the live stream as a toast and in the centre", async () => {
    const app = await openDesktop(standIns);
    try {
      const { page } = app;
      // The unread notification waiting at sign-in is summed up once.
      await page.getByTestId("notification-summary-toast").filter({ hasText: "收到 1 条新通知" }).waitFor();
      await page.locator('[data-testid="notification-bell"][data-unread]').waitFor();

      await app.dev("notifications", { title: "渲染完成", content: "第 3 集的视频已生成。" });
      await page.getByTestId("notification-summary-toast").filter({ hasText: "收到 1 条新通知" }).waitFor();
      await page.getByTestId("notification-summary-toast").getByRole("button", { name: "查看通知" }).click();
      const row = page.getByTestId("notification-history-row").filter({ hasText: "渲染完成" });
      await row.waitFor();
      await row.filter({ hasText: "未读" }).waitFor();
      await screenshotsOfCentre(page);

      await row.getByRole("button").click();
      await page.getByText("第 3 集的视频已生成。").waitFor();
      await row.filter({ hasText: "已读" }).waitFor();
      await page.getByTestId("notification-mark-all-read").click();
      await page.getByTestId("notification-history-row").filter({ hasText: "未读" }).waitFor({ state: "detached" });
    } finally {
      await app.close();
    }
  });

  it("sends a conversation report with the chosen messages, redacted, and keeps a marker", async () => {
    const app = await openDesktop(standIns);
    try {
      const { page, native } = app;
      const project = await native.call("project_create", { name: "Harbour film" });
      const conversation = await native.call("conversation_create", { projectId: project.id, title: "Cut list" });
      const clip = `${native.home}/clips/harbour.mp4`;
      for (let i = 1; i <= 30; i++) {
        await native.call("conversation_append_message", {
          conversationId: conversation.id,
          role: i % 2 ? "user" : "assistant",
          content: i === 30 ? `The cut at ${clip} is wrong; mail mira@example.com` : `Message ${i}`,
        });
      }
      await page.reload();
      await pastStartup(page, page.getByTestId("desktop-sidebar"));
      await page.getByTestId("project-row").filter({ hasText: "Harbour film" }).getByRole("button").first().click();
      await page.getByTestId("project-conversation-row").filter({ hasText: "Cut list" }).click();
      await page.getByTestId("report-entry").click();
      const boxes = page.getByTestId("report-message-checkbox");
      await page.getByTestId("report-selection-bar").filter({ hasText: "已选择 20 / 30 条消息" }).waitFor();
      assert.equal(await boxes.last().isChecked(), true);
      await boxes.last().uncheck();
      await page.getByTestId("report-selection-bar").filter({ hasText: "已选择 19 / 30 条消息" }).waitFor();
      await boxes.last().check();

      await page.getByTestId("report-continue").click();
      const dialog = page.getByTestId("conversation-report-dialog");
      assert.equal(await dialog.getByTestId("report-scope-partial").isChecked(), true);
      assert.equal(await dialog.getByTestId("report-submit").isDisabled(), true);
      await dialog
        .getByTestId("report-description")
        .fill(`Export failed for ${clip}. Authorization: Bearer sk-live-secret`);
      await screenshotsOfReport(page);
      await dialog.getByTestId("report-submit").click();
      await page.getByText("问题已提交：").waitFor();
      await dialog.waitFor({ state: "detached" });
      await page.getByTestId("system-message").filter({ hasText: "已向客服提交问题" }).waitFor();

      const [received] = await app.dev("reports");
      const { report } = received;
      assert.equal(report.selection.mode, "partial");
      assert.equal(report.messages.length, 20);
      assert.equal(report.messages[0].content, "Message 11");
      const sent = JSON.stringify(report);
      assert.ok(!sent.includes(native.home), "the home folder is redacted");
      assert.ok(!sent.includes("sk-live-secret") && !sent.includes("mira@example.com"));
      assert.equal(report.issue.description, "Export failed for [REDACTED_PATH] Authorization: Bearer [REDACTED]");
      assert.match(report.messages.at(-1).content, /^The cut at \[REDACTED_PATH\] is wrong; mail \[REDACTED_EMAIL\]$/);
      assert.match(received.detail, /Cut list/);
    } finally {
      await app.close();
    }
  });
});

/**
 * Screenshots of something that covers the desktop (the centre, the report
 * dialog) in both themes and both languages: `close` puts it away to reach
 * the account menu, `reopen` brings it back; it is left open as at first.
 */
async function screenshotsOverDesktop(page, name, close, reopen) {
  for (const language of ["zh", "en"]) {
    for (const theme of ["light", "dark"]) {
      await close();
      await chooseInMenu(page, language === "zh" ? "中文" : "English");
      await chooseInMenu(page, THEMES[language][theme]);
      await reopen();
      await page.screenshot({ path: join(artifactsDir(), `${name}-${language}-${theme}.png`) });
    }
  }
  await close();
  await chooseInMenu(page, "中文");
  await chooseInMenu(page, THEMES.zh.light);
  await reopen();
}

const screenshotsOfCentre = (page) =>
  screenshotsOverDesktop(
    page,
    "notification-centre",
    () => page.keyboard.press("Escape"),
    async () => {
      await page.getByTestId("notification-bell").click();
      await page.getByTestId("center-tab-notifications").click();
      await page.getByTestId("notification-history-row").first().waitFor();
    },
  );

async function screenshotsOfReport(page) {
  const description = await page.getByTestId("report-description").inputValue();
  await screenshotsOverDesktop(
    page,
    "report-dialog",
    async () => {
      await page.keyboard.press("Escape");
      await page.getByTestId("conversation-report-dialog").waitFor({ state: "detached" });
    },
    async () => {
      await page.getByTestId("report-continue").click();
      await page.getByTestId("report-description").fill(description);
    },
  );
}
