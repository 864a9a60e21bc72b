// Browser flows of the page against an in-memory native side.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { chromiumAvailable, deliver, installRelayTransport, launchBrowser, serveDist, until } from "./harness.mjs";
import { createMockHost } from "./mockHost.mjs";

const skip = chromiumAvailable() ? false : "Chromium is not installed";

async function openPage(options) {
  const browser = await launchBrowser();
  const host = createMockHost(options);
  await installRelayTransport(browser.context, (request, page) => {
    const answer = host.answer(request);
    if (answer.event) {
      for (const p of browser.context.pages()) void deliver(p, answer.event);
    }
    void deliver(page, "error" in answer ? { id: request.id, error: answer.error } : { id: request.id, ok: answer.ok });
  });
  const page = await browser.context.newPage();
  return { browser, host, page };
}

async function signIn(page, account = "mira", password = "secret-pass") {
  await page.getByTestId("login-page").waitFor();
  await page.locator('input[name="account"]').fill(account);
  await page.locator('input[name="password"]').fill(password);
  await page.getByTestId("login-consent").check();
  await page.getByTestId("login-submit").click();
}

describe("page flows with an in-memory native side", { skip }, () => {
  let server;
  before(async () => {
    server = await serveDist();
  });
  after(async () => {
    await server?.close();
  });

  it("goes from the start-up screen to the sign-in page and into the desktop; sign-out returns", async () => {
    const { browser, host, page } = await openPage({
      startup: { status: "running", completed: 1, total: 4, error: null, logs: ["Node: ready"] },
    });
    try {
      await page.goto(server.url);
      const startup = page.getByTestId("startup-resources-screen");
      await startup.waitFor();
      assert.equal(await page.getByTestId("startup-resource-progress").textContent(), "25%");
      assert.equal(await page.getByTestId("startup-resource-log-list").textContent(), "Node: ready");
      await page.getByRole("button", { name: "继续进入" }).click();

      // The document and the native side start in Chinese.
      await page.getByTestId("login-page").waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.lang), "zh-CN");
      assert.deepEqual(
        host.requests.filter((r) => r.cmd === "codex_set_ui_language").map((r) => r.args.language),
        ["zh-CN"],
      );
      assert.match(await page.getByTestId("login-version").textContent(), /v1\.3\.4/);

      // Without consent the submit stays disabled and the hint shows.
      await page.locator('input[name="account"]').fill("mira");
      await page.locator('input[name="password"]').fill("wrong");
      assert.equal(await page.getByTestId("login-submit").isDisabled(), true);
      await page.getByText("请先勾选下方用户协议和隐私政策后再登录。").waitFor();

      // The registration dialog and the legal documents load when first opened.
      await page.getByRole("button", { name: "注册账号" }).click();
      await page.getByRole("dialog", { name: "创建 Mirevak 账号" }).getByText("使用中国大陆手机号注册").waitFor();
      await page.keyboard.press("Escape");
      await page.getByRole("dialog", { name: "创建 Mirevak 账号" }).waitFor({ state: "detached" });
      await page.getByRole("button", { name: "《用户协议》" }).click();
      await page.getByRole("button", { name: "返回" }).click();
      assert.equal(await page.locator('input[name="account"]').inputValue(), "mira");

      await signIn(page, "mira", "wrong");
      await page.getByText("登录失败：登录失败：用户名或密码错误").waitFor();

      await signIn(page, "global-user");
      await page.getByText("当前账号请下载国际版使用").waitFor();

      await signIn(page);
      await page.getByTestId("desktop-sidebar").waitFor();
      await page.getByTestId("window-title-bar").getByText("v1.3.4").waitFor();
      // The password never reaches the page's storage.
      const stored = await page.evaluate(() => JSON.stringify(window.localStorage));
      assert.doesNotMatch(stored, /secret-pass/);
      assert.match(stored, /"mirevak\.auth\.remembered-username":"mira"/);

      await page.getByTestId("account-button").click();
      await page.getByTestId("sign-out").click();
      await page.getByTestId("login-page").waitFor();
      assert.equal(await page.locator('input[name="account"]').inputValue(), "mira");
      assert.equal(await page.locator('input[name="password"]').inputValue(), "");
    } finally {
      await browser.close();
    }
  });

  it("signs in with an SMS code", async () => {
    const { browser, host, page } = await openPage();
    try {
      await page.goto(server.url);
      await page.getByTestId("login-page").waitFor();
      await page.getByRole("tab", { name: "手机号验证码" }).click();
      await page.locator('input[name="phone"]').fill("12812345678");
      assert.equal(await page.getByRole("button", { name: "获取验证码" }).isDisabled(), true);
      await page.locator('input[name="phone"]').fill("13812345678");
      await page.getByRole("button", { name: "获取验证码" }).click();
      await page.getByText("60 秒后重试").waitFor();
      await page.locator('input[name="smsCode"]').fill("12345");
      await page.getByText("请输入6位数字验证码").waitFor();
      await page.locator('input[name="smsCode"]').fill("123456");
      await page.getByTestId("login-consent").check();
      await page.getByTestId("login-submit").click();
      await page.getByTestId("desktop-sidebar").waitFor();
      const login = host.requests.find((r) => r.cmd === "mirevak_auth_login_phone");
      assert.deepEqual(login.args, { payload: { phone: "13812345678", smsCode: "123456" } });
    } finally {
      await browser.close();
    }
  });

  it("creates a project and a conversation, keeps it open across a reload, and switches the language", async () => {
    const { browser, host, page } = await openPage();
    try {
      await page.goto(server.url);
      await signIn(page);
      await page.getByTestId("sidebar-new-project").click();
      await page.locator('input[name="projectName"]').fill("Harbour film");
      await page.getByTestId("create-project-confirm").click();
      await page.getByTestId("project-row").filter({ hasText: "Harbour film" }).waitFor();
      // A new chat offers the project types: the all-purpose one first and chosen.
      const tabs = page.getByTestId("project-type-picker").getByRole("tab");
      assert.deepEqual(await tabs.allTextContents(), ["全能模式", "voz"]);
      assert.equal(await tabs.first().getAttribute("aria-selected"), "true");

      await page.getByTestId("chat-composer-input").fill("请帮我写一个关于港口的短片剧本");
      await page.getByTestId("chat-composer-send").click();
      await page.getByTestId("conversation-title").filter({ hasText: "写一个关于港口的" }).waitFor();
      const row = page.getByTestId("project-conversation-row");
      await row.waitFor();

      await page.reload();
      await page.getByTestId("conversation-title").filter({ hasText: "写一个关于港口的" }).waitFor();

      await page.getByTestId("account-button").click();
      await page.getByTestId("language-en").click();
      await page.keyboard.press("Escape");
      await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();
      await page.getByTestId("sidebar-new-project").filter({ hasText: "New project" }).waitFor();
      // The focus the closed menu hands back opens no tooltip; the keyboard's focus does.
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "account-button");
      await page.evaluate(() => new Promise((done) => setTimeout(done, 700)));
      assert.equal(await page.getByTestId("tooltip").count(), 0, "no tooltip after Escape closed the menu");
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await page.getByTestId("tooltip").filter({ hasText: "mira" }).waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.lang), "en-US");
      assert.ok(host.requests.some((r) => r.cmd === "codex_set_ui_language" && r.args.language === "en-US"));
    } finally {
      await browser.close();
    }
  });
  it("keeps each typed key in its field when a click follows at once", async () => {
    const { browser, host, page } = await openPage();
    const h = host.handlers;
    h.project_create({ name: "Reports" });
    const created = [];
    h.scheduled_task_list = () => ({ tasks: [] });
    h.scheduled_task_list_runs = () => [];
    h.scheduled_task_create = ({ input }) => {
      created.push(input);
      return { ...input, id: "task-1", enabled: true };
    };
    try {
      await page.goto(server.url);
      await signIn(page);
      await page.getByTestId("sidebar-schedules").click();
      await page.getByTestId("schedule-add").click();
      const dialog = page.getByTestId("schedule-task-dialog");
      // Real key events, each followed straight away by the next action.
      await dialog.locator('input[name="taskName"]').click();
      await page.keyboard.type("Daily harbour report");
      await dialog.locator('textarea[name="prompt"]').click();
      await page.keyboard.type("Summarise the crew's notes");
      await dialog.getByTestId("schedule-save").click();
      await until(() => created.length === 1, "the task saved");
      assert.equal(created[0].name, "Daily harbour report");
      assert.equal(created[0].prompt, "Summarise the crew's notes");

      // The composer: the text typed before the click on send is the text sent.
      await page.getByRole("button", { name: "在 Reports 中新建会话" }).click();
      await page.getByTestId("chat-composer-input").click();
      await page.keyboard.type("Cut to the lighthouse");
      await page.getByTestId("chat-composer-send").click();
      const submitted = await until(() => host.requests.find((r) => r.cmd === "codex_turn_submit"), "the message sent");
      assert.equal(submitted.args.input.content, "Cut to the lighthouse");
      await until(
        async () => (await page.getByTestId("chat-composer-input").inputValue()) === "",
        "the emptied composer",
      );
    } finally {
      await browser.close();
    }
  });
});
