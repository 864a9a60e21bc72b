// Editing an episode's video-grouping plan against the real native side with
// the fixture skills: the plan opens from the files panel in the JSON editor,
// the saver writes exactly the bytes typed (nothing reformats them), and a
// plan whose episode already has generated videos is saved only once the
// user confirms.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { before, describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  openProject,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });
const artifacts = artifactsDir();
const skills = join(repoRoot, "tests", "fixtures", "skills");
const PLANS = "视频片段/分组方案";
const planOf = (episode) => `${PLANS}/${episode} 视频分组方案.json`;

describe("video-grouping plans against the native side", { skip }, () => {
  const standIns = servePageAndMembers();
  before(() => mkdirSync(artifacts, { recursive: true }));

  it("saves the typed bytes and asks before a save invalidates generated videos", async () => {
    const native = await startNative({ env: { MIREVAK_RESOURCE_DIR: skills, ...standIns.members.env } });
    const browser = await launchBrowser();
    try {
      const project = await native.call("project_create", {
        name: "Rain",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      const root = project.path;
      writeProjectFile(root, planOf("EP01"), '{\n  "1": ["EP01_SC01"],\n  "2": ["EP01_SC02"]\n}\n');
      writeProjectFile(root, planOf("EP02"), '{\n  "1": ["EP02_SC01"]\n}\n');
      // Episode 2 already has a generated clip; episode 1 has none.
      mkdirSync(join(root, "视频片段/视频/EP02"), { recursive: true });
      copyFileSync(
        join(repoRoot, "tests/fixtures/media/clip-red.webm"),
        join(root, "视频片段/视频/EP02/group01_take.webm"),
      );

      await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await openProject(page, "Rain");
      await page.getByTestId("panel-action-files").click();
      const filesPanel = page.getByTestId("project-files-panel");
      const row = (path) => filesPanel.locator(`[data-testid="project-file-row"][data-path="${path}"]`);
      const inspector = filesPanel.getByTestId("embedded-inspector");
      const editor = inspector.getByTestId("json-code-editor");
      const area = editor.locator("textarea");
      await row("视频片段").click();
      await row(PLANS).click();

      /** Opens `episode`'s plan from the tree, replaces its text by typing `text`, and saves. */
      const typeAndSave = async (episode, text) => {
        await row(planOf(episode)).click();
        await page.locator(`[data-testid="project-files-panel"][data-open-path="${planOf(episode)}"]`).waitFor();
        await editor.waitFor();
        assert.equal(await inspector.getByTestId("json-preview-viewer").count(), 0);
        await area.click();
        await page.keyboard.press("ControlOrMeta+a");
        await page.keyboard.type(text);
        assert.equal(await area.inputValue(), text);
        await inspector.getByTestId("workspace-inspector-save").click();
      };

      // Odd spacing, a trailing zero and an integer past double precision: a reformatter changes all three.
      const typed =
        '{\n  "1":   ["EP01_SC01",  "EP01_SC02"],\n\n  "2": ["EP01_SC03"],\n' +
        '  "pace": 1.50,\n  "seed": 12345678901234567890\n}';
      await typeAndSave("EP01", typed);
      await page.getByText("文件已保存").waitFor();
      assert.equal(readFileSync(join(root, planOf("EP01")), "utf8"), typed);
      // The editor keeps showing the text as typed after the save.
      assert.equal(await area.inputValue(), typed);
      await screenshotBothThemes(page, join(artifacts, "grouping-plan-editor-zh"));
      await inspector.getByTestId("workspace-inspector-close").click();

      // Episode 2 has a clip: nothing is written until the user confirms, then the clip goes to history.
      const planTwo = readFileSync(join(root, planOf("EP02")), "utf8");
      const regrouped = '{\n  "1": ["EP02_SC01"],  "2": ["EP02_SC02"]\n}';
      await typeAndSave("EP02", regrouped);
      const dialog = page.getByTestId("confirm-dialog");
      await dialog.getByText("保存新的视频分组？").waitFor();
      await dialog.getByText("EP02 已生成 1 个分组视频", { exact: false }).waitFor();
      assert.equal(readFileSync(join(root, planOf("EP02")), "utf8"), planTwo);
      // The dialog is modal, so the theme switch is out of reach: one shot in the current (dark) theme.
      await page.screenshot({ path: join(artifacts, "grouping-plan-confirm-zh-dark.png") });
      await dialog.getByTestId("confirm-dialog-confirm").click();
      await page.getByText("分组已保存，1 个旧视频已移入历史记录").waitFor();
      await dialog.waitFor({ state: "detached" });
      assert.equal(readFileSync(join(root, planOf("EP02")), "utf8"), regrouped);
      assert.equal(existsSync(join(root, "视频片段/视频/EP02/group01_take.webm")), false);
      assert.equal(existsSync(join(root, "视频片段/视频/history/EP02/group01_take.webm")), true);

      await switchLanguage(page, "English");
      await editor.waitFor();
      await screenshotBothThemes(page, join(artifacts, "grouping-plan-editor-en"), { light: "Light", dark: "Dark" });
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
