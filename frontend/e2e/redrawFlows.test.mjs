// The redraw workspace against the real headless native side, with the
// stand-in skills of tests/fixtures/skills as the application's resources:
// a new redraw project must choose its execution mode before the chat sends,
// its settings are written into project_config.json beside the agent's own
// members, and the production board follows the files the agent writes.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  pastStartup,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
} from "./harness.mjs";

const artifacts = artifactsDir();
const skills = join(repoRoot, "tests", "fixtures", "skills");
const skip = nativeFlowSkip();

// What the agent has written by the time the user looks: its own members of
// the configuration (with a number lexeme JSON.stringify would not keep), and
// two episodes, the first finished and the second waiting for its prompts.
const AGENT_CONFIG =
  '{\n  "schemaVersion": 1,\n  "workflow": "redraw",\n  "source_videos": ["原视频/EP01.mp4"],\n' +
  '  "redraw_style_prompt": "Soft watercolour, muted palette",\n  "redraw_style_prompt_confirmation": {"by": "user"},\n' +
  '  "video_model": "sd2.0-720p",\n  "credit_rate": 1.50,\n  "redraw_target": {"region": "zh"}\n}\n';
const PRODUCTION = {
  "原视频/EP01.mp4": "video",
  "原视频/EP02.mp4": "video",
  "目标分镜/storyboard-EP01.json": '{"scenes": []}',
  "目标分镜/storyboard-EP02.json": '{"scenes": []}',
  "视频片段/分组方案/EP01 视频分组方案.json": '{"groups": [{"groupId": "GROUP01"}, {"groupId": "GROUP02"}]}',
  "视频片段/分组方案/EP02 视频分组方案.json": '{"groups": [{"groupId": "GROUP01"}, {"groupId": "GROUP02"}]}',
  "视频片段/视频提示词/EP01 视频提示词.json": "{}",
  "视频片段/视频/EP01/GROUP01.mp4": "video",
  "视频片段/视频/EP01/GROUP02.mp4": "video",
  "视频片段/视频/EP02/GROUP01.mp4": "video",
  "合成/EP01/EP01.mp4": "video",
};

async function switchLanguage(page, label) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label, exact: true }).click();
  await page.keyboard.press("Escape");
}

/** A new project of the redraw type, made through the New project dialog; its record. */
async function newRedrawProject(page, native, name) {
  await page.getByTestId("project-type-picker").getByRole("tab", { name: /转绘/ }).click();
  await page.getByTestId("sidebar-new-project").click();
  await page.locator('input[name="projectName"]').fill(name);
  await page.getByTestId("create-project-confirm").click();
  await page.getByTestId("project-row").filter({ hasText: name }).waitFor();
  return (await native.call("project_list")).find((p) => p.name === name);
}

describe("redraw workspace against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("holds sending until a mode is applied, saves the settings and follows the production", async () => {
    mkdirSync(artifacts, { recursive: true });
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    const seen = [];
    await installRelayTransport(browser.context, (request, page) => {
      seen.push(request.cmd);
      native.relay(request, page);
    });
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);

      // A new project of the redraw type, made as a user makes it.
      const project = await newRedrawProject(page, native, "Harbour redraw");
      const inProject = (path) => join(project.path, path);
      const config = () => readFileSync(inProject("project_config.json"), "utf8");

      // The workbench opens by itself, asking for the mode.
      const modeControl = page.getByTestId("redraw-execution-mode");
      await modeControl.and(page.locator('[data-status="selection_required"]')).waitFor();
      assert.ok(seen.includes("project_ensure_redraw_workspace"));
      await page.getByTestId("redraw-empty").waitFor();

      // Sending is held back with a hint, and the draft stays.
      await page.getByTestId("chat-composer-input").fill("Start the redraw");
      await page.getByTestId("chat-composer-send").click();
      await page.getByText("请先在右侧工作台选择并应用转绘执行模式。").waitFor();
      assert.equal(await page.getByTestId("chat-composer-input").inputValue(), "Start the redraw");
      assert.deepEqual(await native.call("project_list_conversations", { projectId: project.id }), []);
      await screenshotBothThemes(page, join(artifacts, "redraw-onboarding-zh"));

      // The agent's files arrive; the board shows them after a refresh.
      writeFileSync(inProject("project_config.json"), AGENT_CONFIG);
      for (const [path, content] of Object.entries(PRODUCTION)) {
        mkdirSync(dirname(inProject(path)), { recursive: true });
        writeFileSync(inProject(path), content);
      }
      await page.getByTestId("redraw-refresh").click();
      await page.getByTestId("redraw-episode-card").nth(1).waitFor();

      // Fast mode with an empty budget is refused and writes nothing.
      await page.getByTestId("redraw-mode-fast").click();
      await page.getByTestId("redraw-budget").fill("");
      await page.getByTestId("redraw-mode-apply").click();
      await page
        .getByTestId("redraw-mode-error")
        .getByText(/必须设置大于 0 的总预算/)
        .waitFor();
      assert.equal(config(), AGENT_CONFIG);

      await page.getByTestId("redraw-mode-guided").click();
      await page.getByTestId("redraw-foundation-files").getByTestId("storyboard-attention-summary").waitFor();
      await page.getByTestId("redraw-foundation-files").scrollIntoViewIfNeeded();
      await screenshotBothThemes(page, join(artifacts, "redraw-foundation-zh"));
      await page.getByTestId("redraw-mode-apply").click();
      await modeControl.and(page.locator('[data-status="selected"]')).waitFor();
      await page.getByTestId("redraw-mode-badge").getByText("逐步确认").waitFor();
      const withPolicy = JSON.parse(config());
      assert.equal(withPolicy.redraw_execution_policy.mode, "guided");
      assert.equal(withPolicy.redraw_execution_policy.confirmedBy, "user");
      assert.deepEqual(withPolicy.redraw_execution_policy.episodeScope, ["EP01", "EP02"]);

      // Aspect ratio and style prompt: the agent's members keep their place and lexemes.
      await page.getByTestId("redraw-aspect-9:16").click();
      // The value shows the choice while it is saved; the pressed button, once the file holds it.
      await page.locator('[data-testid="redraw-aspect-9:16"][aria-pressed=true]:enabled').waitFor();
      await page.getByTestId("redraw-style-edit").click();
      await page.getByTestId("redraw-style-input").fill("Ink wash, high contrast");
      await page.getByTestId("redraw-style-save").click();
      await page.getByTestId("redraw-style-text").getByText("Ink wash, high contrast").waitFor();
      const saved = config();
      assert.match(saved, /"credit_rate": 1\.50/);
      const stored = JSON.parse(saved);
      assert.deepEqual(Object.keys(stored), [
        ...Object.keys(JSON.parse(AGENT_CONFIG)),
        "redraw_execution_policy",
        "video_resolution",
        "image_resolution",
      ]);
      assert.equal(stored.redraw_style_prompt, "Ink wash, high contrast");
      assert.equal(stored.redraw_style_prompt_confirmation, null);
      assert.equal(stored.video_resolution.name, "720_1280");
      assert.deepEqual(stored.redraw_target, { region: "zh" });
      await page.getByTestId("redraw-mode-custom").click();
      await screenshotBothThemes(page, join(artifacts, "redraw-settings-zh"));
      await page.getByTestId("redraw-mode-guided").click();

      // Now the chat sends.
      await page.getByTestId("chat-composer-send").click();
      await page.getByTestId("project-conversation-row").first().waitFor();

      // Episodes: EP01 is done, so EP02 is the default; its videos wait for prompts.
      const navItem = (code) => page.getByTestId("redraw-episode-nav-item").filter({ hasText: code });
      await navItem("EP02").and(page.locator('[aria-current="location"]')).waitFor();
      const ep2 = page.locator('[data-episode-number="2"]');
      assert.equal(await ep2.getByTestId("redraw-action-videos").isDisabled(), true);
      assert.equal(await ep2.getByTestId("redraw-action-prompts").isDisabled(), false);
      await navItem("EP01").click();
      const ep1 = page.locator('[data-episode-number="1"]');
      await ep1.getByTestId("redraw-stage-merge").getByRole("button", { name: "EP01.mp4" }).waitFor();
      await page.getByTestId("panel-action-workbench").waitFor();
      await screenshotBothThemes(page, join(artifacts, "redraw-board-zh"));

      // The episode chosen survives a restart of the page.
      await page.reload();
      await pastStartup(page, page.getByTestId("desktop-sidebar"));
      await page.getByTestId("project-row").filter({ hasText: "Harbour redraw" }).getByRole("button").first().click();
      if (!(await page.getByTestId("redraw-workspace").isVisible()))
        await page.getByTestId("panel-action-workbench").click();
      await navItem("EP01").and(page.locator('[aria-current="location"]')).waitFor();
      await ep1.getByTestId("redraw-stage-merge").waitFor();

      // Compare playback: the merged result under its source.
      await switchLanguage(page, "English");
      await page.getByText("Video Redraw Workspace").waitFor();
      await screenshotBothThemes(page, join(artifacts, "redraw-board-en"), { light: "Light", dark: "Dark" });
      await ep1.getByTestId("redraw-compare-playback").click();
      const player = page.getByTestId("redraw-compare-player");
      await player.waitFor();
      assert.equal(await player.getByTestId("redraw-compare-source").getAttribute("data-path"), "原视频/EP01.mp4");
      assert.equal(await player.getByTestId("redraw-compare-result").getAttribute("data-path"), "合成/EP01/EP01.mp4");
      await player.getByTestId("redraw-compare-source").getByText("Source", { exact: true }).waitFor();
      await player.getByTestId("redraw-compare-result").getByText("Redraw result", { exact: true }).waitFor();
      await screenshotBothThemes(page, join(artifacts, "redraw-compare-en"), { light: "Light", dark: "Dark" });
      await page.getByTestId("redraw-preview-close").click();
      await page.getByTestId("redraw-production-board").waitFor();

      // A storyboard opens in the workspace inspector in the panel's place, read-only; a grouping plan can be edited.
      const inspector = page.getByTestId("redraw-file-inspector").getByTestId("workspace-inspector");
      await ep1.getByTestId("redraw-stage-storyboard").getByRole("button", { name: "storyboard-EP01.json" }).click();
      await inspector.getByTestId("workspace-inspector-path").getByText("目标分镜/storyboard-EP01.json").waitFor();
      await inspector.getByTestId("workspace-inspector-mode").getByText("Read-only").waitFor();
      assert.equal(await inspector.getByTestId("workspace-inspector-save").count(), 0);
      await screenshotBothThemes(page, join(artifacts, "redraw-inspector-en"), { light: "Light", dark: "Dark" });
      await inspector.getByTestId("workspace-inspector-close").click();
      await ep1.getByTestId("redraw-stage-groups").getByRole("button", { name: "EP01 视频分组方案.json" }).click();
      await inspector.getByTestId("workspace-inspector-mode").getByText("Edit mode").waitFor();
      await inspector.getByTestId("workspace-inspector-close").click();

      // An episode's canvas button opens the canvas on that episode.
      await ep2.getByRole("button", { name: "Open EP canvas" }).click();
      await page
        .getByTestId("skill-canvas-navigation")
        .locator('[aria-current="true"]')
        .filter({ hasText: "EP02" })
        .waitFor();
      await page.getByTestId("redraw-episode-canvas").waitFor();
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("applies a mode to a configuration with a byte-order mark and CRLF, and never replaces one it cannot read", async () => {
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      const project = await newRedrawProject(page, native, "Marked redraw");
      const configPath = join(project.path, "project_config.json");
      const modeControl = page.getByTestId("redraw-execution-mode");
      await modeControl.and(page.locator('[data-status="selection_required"]')).waitFor();

      // The agent's configuration as a Windows editor saves it.
      writeFileSync(configPath, `\uFEFF${AGENT_CONFIG.replaceAll("\n", "\r\n")}`);
      await page.getByTestId("redraw-refresh").click();
      await page.getByTestId("redraw-mode-guided").click();
      await page.getByTestId("redraw-mode-apply").click();
      await modeControl.and(page.locator('[data-status="selected"]')).waitFor();
      const applied = readFileSync(configPath, "utf8");
      assert.ok(applied.startsWith("\uFEFF{\r\n"), "the mark and the line ends stay");
      assert.equal(applied.replaceAll("\r\n", "").includes("\n"), false, "no bare line feed");
      assert.match(applied, /"credit_rate": 1\.50/);
      assert.equal(JSON.parse(applied.slice(1)).redraw_execution_policy.mode, "guided");

      // A configuration that is not UTF-8 is reported and left as it is.
      const latin1 = Buffer.from('{"note": "caf\xe9"}\n', "latin1");
      writeFileSync(configPath, latin1);
      await page.getByTestId("redraw-refresh").click();
      await page.getByTestId("redraw-aspect-16:9").click();
      await page.getByText(/保存项目画面比例失败：project_config\.json 无法读取（文件不是 UTF-8 文本）/).waitFor();
      assert.deepEqual(readFileSync(configPath), latin1);
      await page.screenshot({ path: join(artifacts, "redraw-unreadable-config-zh.png") });
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
