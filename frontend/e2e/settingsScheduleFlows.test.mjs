// Browser flows of the settings dialog, the schedule centre and the screen
// recording tool against the real headless native side. The native folder
// picker has no window here: the flow answers it as the user would pick.
// Screenshots of each screen in both themes and both languages are kept in
// the build's test-artifacts folder.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  createProject,
  deliver,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  pastStartup,
  screenshotBothThemes,
  servePageAndMembers,
  settleAnimations,
  signInToDesktop,
  startNative,
  startXvfb,
} from "./harness.mjs";

// Kept in this checkout's build folder even when the native program comes from elsewhere.
const artifacts = artifactsDir();
const skip = nativeFlowSkip();

const homeEnv = (home) => ({ HOME: home, APP_TEST_HOME: home, XDG_DATA_HOME: join(home, ".local/share") });

/**
 * The native side in `home`, a browser and the relay between them. `hooks`
 * may answer a command itself (return true) instead of relaying it.
 */
async function open(standIns, home, hooks = () => false, { args, env = {} } = {}) {
  const native = await startNative({ env: { ...standIns.members.env, ...homeEnv(home), ...env }, args });
  const browser = await launchBrowser();
  await installRelayTransport(browser.context, async (request, page) => {
    if (!(await hooks(request, page, native))) native.relay(request, page);
  });
  const page = await browser.context.newPage();
  await page.goto(standIns.server.url);
  return {
    native,
    page,
    async close() {
      await browser.close();
      await native.stop();
    },
  };
}

/** Waits until `check` holds, asking again after each answer (the test's own limit bounds it). */
async function until(check) {
  while (!(await check())) await new Promise((resolve) => setTimeout(resolve, 100));
}

/** Flips a switch by its visible track, as a user does, and waits until it shows `on`. */
async function flip(page, testId, on) {
  await page.locator(`label:has([data-testid="${testId}"])`).click();
  await page.waitForFunction(
    ([id, state]) => document.querySelector(`[data-testid="${id}"]`)?.checked === state,
    [testId, on],
  );
}

async function reachDesktop(page) {
  const sidebar = page.getByTestId("desktop-sidebar");
  await pastStartup(page, page.getByTestId("login-page").or(sidebar));
  if (!(await sidebar.isVisible())) await signInToDesktop(page);
}

async function openSettings(page, entry = "open-settings") {
  await page.getByTestId("account-button").click();
  await page.getByTestId(entry).click();
  await page.getByTestId("settings-dialog").waitFor();
}

/** Every panel of the open settings dialog, in both languages and both themes, switched in the dialog itself. */
async function shootSettingsPanels(page) {
  for (const language of ["zh", "en"]) {
    await page.getByTestId("settings-nav-system").click();
    await page.getByTestId(`settings-language-${language}`).click();
    await page.waitForFunction((lang) => document.documentElement.lang.startsWith(lang), language);
    for (const theme of ["light", "dark"]) {
      await page.getByTestId("settings-nav-appearance").click();
      await page.getByTestId(`settings-theme-${theme}`).click();
      await page.waitForFunction((name) => document.documentElement.classList.contains(name), theme);
      for (const panel of ["account", "system", "appearance", "software", "about"]) {
        await page.getByTestId(`settings-nav-${panel}`).click();
        await page.locator(`[data-testid="settings-dialog"][data-panel="${panel}"]`).waitFor();
        if (panel === "software") await page.getByTestId("settings-runtime").first().waitFor();
        if (panel === "about") await page.getByTestId("settings-about-version").waitFor();
        await settleAnimations(page);
        await page.screenshot({ path: join(artifacts, `settings-${panel}-${language}-${theme}.png`) });
      }
    }
  }
  await page.getByTestId("settings-nav-system").click();
  await page.getByTestId("settings-language-zh").click();
}

describe("settings, scheduled tasks and screen recording against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();
  mkdirSync(artifacts, { recursive: true });

  it("keeps changed settings after the native program restarts", async () => {
    const home = mkdtempSync(join(tmpdir(), "mv-settings-home-"));
    try {
      let session = await open(standIns, home);
      try {
        const { page, native } = session;
        await reachDesktop(page);
        await openSettings(page, "open-about");
        assert.equal(await page.getByTestId("settings-dialog").getAttribute("data-panel"), "about");
        await page.getByTestId("settings-close").click();
        await openSettings(page);
        assert.equal(await page.getByTestId("settings-dialog").getAttribute("data-panel"), "account");
        assert.equal(await page.title(), "设置");

        await page.getByTestId("settings-nav-system").click();
        const launch = page.getByTestId("settings-launch-at-login");
        assert.equal(await launch.isChecked(), false);
        await flip(page, "settings-launch-at-login", true);
        // Minimising to the tray starts on; the user turns it off.
        assert.equal(await page.getByTestId("settings-minimize-to-tray").isChecked(), true);
        await flip(page, "settings-minimize-to-tray", false);
        const url = page.locator('input[name="orchestratorUrl"]');
        await url.fill("  http://127.0.0.1:18999  ");
        await url.blur();
        await until(async () => (await native.call("get_settings")).orchestratorUrl === "http://127.0.0.1:18999");
        const saved = await native.call("get_settings");
        assert.equal(saved.minimizeToTrayOnClose, false);
        assert.equal(saved.launchOnStartup, true);
        assert.equal(await native.call("get_auto_launch_status"), true);

        await shootSettingsPanels(page);
      } finally {
        await session.close();
      }

      session = await open(standIns, home);
      try {
        const { page } = session;
        await reachDesktop(page);
        await openSettings(page);
        await page.getByTestId("settings-nav-system").click();
        await page.locator('input[name="orchestratorUrl"][value="http://127.0.0.1:18999"]').waitFor();
        assert.equal(await page.getByTestId("settings-minimize-to-tray").isChecked(), false);
        assert.equal(await page.getByTestId("settings-launch-at-login").isChecked(), true);

        // Switching launch at login off again removes the system's entry.
        await flip(page, "settings-launch-at-login", false);
        assert.equal(await session.native.call("get_auto_launch_status"), false);
        // Clearing the runtime address removes it from the settings.
        await page.locator('input[name="orchestratorUrl"]').fill("");
        await page.locator('input[name="orchestratorUrl"]').blur();
        await until(async () => (await session.native.call("get_settings")).orchestratorUrl === undefined);
      } finally {
        await session.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  it("moves the workspace folder with its progress shown, and reports a failed move", async () => {
    const home = mkdtempSync(join(tmpdir(), "mv-move-home-"));
    const target = join(home, "moved-workspace");
    let pickAnswer = null;
    let releaseMove;
    const moveHeld = new Promise((resolve) => (releaseMove = resolve));
    const hooks = async (request, page, native) => {
      if (request.cmd === "pick_native_project_directory") {
        await deliver(page, { id: request.id, ok: pickAnswer });
        return true;
      }
      if (request.cmd === "change_workspace_dir") {
        // The answer waits until the flow has seen the progress it produced.
        const answer = await native.call(request.cmd, request.args).then(
          (ok) => ({ id: request.id, ok }),
          (error) => ({ id: request.id, error: error.message }),
        );
        if (request.args.newPath === target) await moveHeld;
        await deliver(page, answer);
        return true;
      }
      return false;
    };
    const session = await open(standIns, home, hooks);
    try {
      const { page, native } = session;
      await reachDesktop(page);
      await createProject(page, "Moving project");
      const before = (await native.call("get_settings")).workspaceDir;
      const project = (await native.call("project_list")).find((p) => p.name === "Moving project");
      for (let i = 0; i < 40; i++) writeFileSync(join(before, `note-${i}.txt`), `note ${i}\n`);

      await openSettings(page);
      await page.getByTestId("settings-nav-system").click();
      await page.getByTestId("settings-workspace-dir").getByText(before).waitFor();

      // Picking the current folder again changes nothing and keeps the dialog.
      await page.getByTestId("settings-workspace-dir-choose").click();
      pickAnswer = before;
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByTestId("confirm-dialog").getByText(before).waitFor();

      // A move into a file fails; the dialog stays for another try.
      const blocker = join(home, "a-file");
      writeFileSync(blocker, "not a folder");
      pickAnswer = blocker;
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByText(/迁移工作目录失败：/).waitFor();
      await page.getByTestId("confirm-dialog").waitFor();

      pickAnswer = target;
      const mark = native.mark();
      await page.getByTestId("confirm-dialog-confirm").click();
      await native.waitForEvent(
        (m) => m.event === "workspace-dir-migration-progress" && m.payload.phase !== "preparing",
        mark,
      );
      const bar = page.getByTestId("workspace-migration-progress");
      // The first report may count nothing moved yet; the move goes on while its answer is held.
      await bar.getByText(/正在迁移 [1-9]\d* \/ \d+ 个条目/).waitFor();
      assert.ok(Number(await bar.getByRole("progressbar").getAttribute("aria-valuenow")) > 0);
      await page.getByTestId("settings-workspace-dir-choose").getByText("更改中").waitFor();
      await page.screenshot({ path: join(artifacts, "settings-workspace-move-zh-light.png") });
      releaseMove();

      await page.getByText(/工作目录已迁移：移动了 \d+ 个条目，更新了 1 个项目。/).waitFor();
      await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
      await page.getByTestId("settings-workspace-dir").getByText(target).waitFor();
      assert.ok(readdirSync(target).includes("note-39.txt"));
      const moved = (await native.call("project_list")).find((p) => p.id === project.id);
      assert.ok(moved.path.startsWith(target), moved.path);
    } finally {
      await session.close();
      rmSync(home, { recursive: true, force: true });
    }
  });

  it("creates a scheduled task, runs it now and deletes it; records the screen as far as the host allows", async () => {
    const home = mkdtempSync(join(tmpdir(), "mv-schedule-home-"));
    const session = await open(standIns, home);
    try {
      const { page, native } = session;
      await reachDesktop(page);
      await createProject(page, "Reports");
      await page.getByTestId("sidebar-schedules").click();
      await page.getByText("还没有定时任务。").waitFor();

      await page.getByTestId("schedule-add").click();
      const dialog = page.getByTestId("schedule-task-dialog");
      await dialog.locator('textarea[name="prompt"]').fill("  Summarise   yesterday's   open tickets for the team  ");
      await dialog.locator('select[name="periodUnit"]').selectOption("weekly");
      await dialog.getByRole("button", { name: "周三" }).click();
      await page
        .getByTestId("schedule-next-run-preview")
        .getByText(/^首次运行：/)
        .waitFor();
      await page.screenshot({ path: join(artifacts, "schedule-dialog-zh-light.png") });
      await dialog.getByTestId("schedule-save").click();
      await page.getByText("定时任务已创建。").waitFor();

      const [task] = (await native.call("scheduled_task_list")).tasks;
      assert.equal(task.name, "Summarise yesterday's op");
      assert.equal(task.scheduleKind, "period");
      assert.deepEqual(JSON.parse(task.scheduleJson), { unit: "weekly", time: "09:00", weekdays: [0, 2] });
      assert.ok(Date.parse(task.nextRunAt) > Date.now());
      await page.getByTestId("schedule-task").filter({ hasText: "Summarise yesterday's op" }).waitFor();
      await page
        .getByTestId("schedule-next-run")
        .getByText(/^下次运行：\d/)
        .waitFor();

      await page.getByTestId("schedule-run-now").click();
      await page.getByText("任务已开始运行。").waitFor();
      await page.getByTestId("schedule-run").first().waitFor();
      assert.equal((await native.call("scheduled_task_list_runs", { taskId: task.id })).length, 1);

      // The recording tool: the headless host has no window to capture, so
      // the start is refused by the native side and the tool stays idle (the
      // flow under --automation below records for real).
      await page.getByTestId("recording-expand").click();
      await page.getByTestId("recording-tools").waitFor();
      await screenshotBothThemes(page, join(artifacts, "schedule-zh"));
      await page.getByTestId("recording-toggle").click();
      await page.getByText(/^录屏失败：/).waitFor();
      assert.equal(await page.getByTestId("recording-toggle").getAttribute("data-recording"), "false");
      assert.equal((await native.call("recording_status")).isRecording, false);

      await page.getByTestId("account-button").click();
      await page.getByTestId("language-en").click();
      await page.keyboard.press("Escape");
      await page.getByText("Scheduled tasks", { exact: true }).first().waitFor();
      await screenshotBothThemes(page, join(artifacts, "schedule-en"), { light: "Light", dark: "Dark" });
      await page.getByTestId("schedule-add").click();
      await page.locator('select[name="periodUnit"]').selectOption("biweekly");
      await page.screenshot({ path: join(artifacts, "schedule-dialog-en-dark.png") });
      await page.getByRole("button", { name: "Cancel" }).click();

      await page.getByRole("button", { name: "Delete Summarise yesterday's op" }).click();
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByText("No scheduled tasks yet.").waitFor();
      assert.deepEqual((await native.call("scheduled_task_list")).tasks, []);
    } finally {
      await session.close();
      rmSync(home, { recursive: true, force: true });
    }
  });

  it("starts and stops a recording of the real window under --automation", { skip: xvfbSkip() }, async () => {
    const display = await startXvfb();
    const home = mkdtempSync(join(tmpdir(), "mv-recording-home-"));
    const session = await open(standIns, home, () => false, {
      args: ["--automation"],
      env: { DISPLAY: display.name, GDK_BACKEND: "x11" },
    });
    try {
      const { page, native } = session;
      await reachDesktop(page);
      await page.getByTestId("recording-expand").click();
      await page.getByTestId("recording-toggle").click();
      await page.getByText("录屏已开始").waitFor();
      const started = await native.call("recording_status");
      assert.equal(started.isRecording, true);
      await page.getByTestId("recording-toggle").and(page.locator('[data-recording="true"]')).waitFor();
      await page.screenshot({ path: join(artifacts, "recording-zh-light.png") });

      // A reload during the recording shows the stop control again.
      await page.reload();
      await reachDesktop(page);
      await page.locator('[data-testid="recording-expand"][data-recording="true"]').waitFor();
      await page.getByTestId("recording-expand").click();
      await page.getByTestId("recording-toggle").click();
      await page.getByText("录屏已保存").waitFor();
      assert.equal((await native.call("recording_status")).isRecording, false);
      assert.ok(existsSync(started.outputPath) && statSync(started.outputPath).size > 0, started.outputPath);
    } finally {
      await session.close();
      await display.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

function xvfbSkip() {
  return existsSync("/usr/bin/Xvfb") ? false : "Xvfb is not installed";
}
