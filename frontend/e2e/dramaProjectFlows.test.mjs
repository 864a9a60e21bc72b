// A drama project as a new user makes it, against the real native side: made
// in the page's own New project dialog it gets its drama workspace at once;
// its settings never replace a project document that does not parse, save
// over a large older settings file into a new two-space document, read and
// save a document larger than the viewer's preview limit, and the
// storyboard step's ignore lists take assets out of the new-asset count. The
// workbench is looked at in both widths, themes and languages.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  heldNotice,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  until,
  withSidebar,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });
const skills = join(repoRoot, "tests", "fixtures", "skills");
const media = join(repoRoot, "tests", "fixtures", "media");

/** A storyboard naming two characters that no definition covers, and an episode of clips with long names. */
function writeStoryboardStage(root) {
  writeProjectFile(root, "剧本/EP01.txt", "第一集");
  writeProjectFile(root, "资产/角色/角色定义.json", [{ name: "林小雨" }]);
  writeProjectFile(root, "分镜/EP01.json", {
    scenes: [
      { scene_id: "EP01_SC01", duration: 40, characters: "林小雨、阿杰" },
      { scene_id: "EP01_SC02", duration: 35, characters: "老周" },
    ],
  });
  const clips = join(root, "视频片段", "视频", "EP01");
  mkdirSync(clips, { recursive: true });
  ["red", "green", "blue", "red", "green"].forEach((colour, i) =>
    copyFileSync(
      join(media, `clip-${colour}.webm`),
      join(clips, `group0${i + 1}_take_with_a_rather_long_generated_file_name_${colour}.webm`),
    ),
  );
}

async function useLanguage(page, language) {
  await page.getByTestId("account-button").click();
  await page.getByTestId(`language-${language}`).click();
  await page.keyboard.press("Escape");
}

/** Whether boxes side by side in the grid overlap or leave `bounds`. */
function layoutFaults(boxes, bounds) {
  const faults = [];
  for (const [i, a] of boxes.entries()) {
    if (a.x < bounds.x - 1 || a.x + a.width > bounds.x + bounds.width + 1) faults.push(`tile ${i} leaves the panel`);
    for (const b of boxes.slice(i + 1)) {
      const apart = a.x + a.width <= b.x + 1 || b.x + b.width <= a.x + 1 || a.y + a.height <= b.y + 1;
      if (!apart) faults.push(`tiles overlap at ${Math.round(b.x)},${Math.round(b.y)}`);
    }
  }
  return faults;
}

describe("a drama project made in the New project dialog", { skip }, () => {
  const standIns = servePageAndMembers();

  it("is prepared at once, keeps documents it cannot read and counts ignored assets out", async () => {
    const shots = join(artifactsDir(), "drama-project");
    mkdirSync(shots, { recursive: true });
    const native = await startNative({ env: { MIREVAK_RESOURCE_DIR: skills, ...standIns.members.env } });
    const browser = await launchBrowser();
    const seen = [];
    await installRelayTransport(browser.context, (request, page) => {
      seen.push(request);
      native.relay(request, page);
    });
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);

      // The drama type is chosen on the landing, then the project is made from the sidebar.
      await page.getByTestId("project-type-picker").getByRole("tab", { name: "voz" }).click();
      // New project brings the chat back from the schedule centre.
      await page.getByTestId("sidebar-schedules").click();
      await page.getByTestId("schedule-view").waitFor();
      await page.getByTestId("sidebar-new-project").click();
      await page.getByTestId("chat-composer-dock").waitFor();
      assert.equal(await page.getByTestId("schedule-view").count(), 0);
      await page.locator('input[name="projectName"]').fill("雨夜");
      await page.getByTestId("create-project-confirm").click();
      await page.getByTestId("project-row").filter({ hasText: "雨夜" }).waitFor();
      const project = (await native.call("project_list")).find((p) => p.name === "雨夜");
      const root = project.path;
      // Only a send without a project gives the new project a type.
      const created = seen.find((r) => r.cmd === "project_create");
      assert.deepEqual(created.args, { name: "雨夜" });

      // Its drama workspace appears while the page stays open, and the workbench shows it.
      await until(() => existsSync(join(root, ".mirevak", "workbench.json")), "the drama workspace");
      assert.ok(existsSync(join(root, ".mirevak", "project.json")));
      assert.equal(seen.filter((r) => r.cmd === "project_ensure_drama_workspace").length, 1);
      await page.getByTestId("panel-action-workbench").click();
      const panel = page.getByTestId("drama-workspace-panel");
      await panel.locator('[data-drama-workbench-section-id="storyboards"]').waitFor();
      // The type stays drama for the project's new chats.
      assert.equal(await page.getByTestId("project-type-picker").count(), 0);

      // A project document that does not parse is kept byte for byte, and the user is told why.
      const documentPath = join(root, ".mirevak", "project.json");
      const broken = '{\n  "paths": { "assets": "资产" },\n  "myNotes": "keep me",\n  "projectConfig": {\n';
      writeFileSync(documentPath, broken);
      await page.getByTestId("drama-refresh").click();
      await page.getByTestId("drama-settings-toggle").click();
      const editor = page.getByTestId("drama-settings-editor");
      await editor.getByRole("radio", { name: "9:16" }).click();
      await page.getByTestId("drama-save-config").click();
      const refused = page.locator("[data-sonner-toast]").filter({ hasText: "不是有效的 JSON 对象" });
      await refused.waitFor();
      assert.equal(readFileSync(documentPath, "utf8"), broken);
      // Toasts keep the lines of a failure that reports several.
      const whiteSpace = await refused
        .locator("[data-title]")
        .evaluate((title) => window.getComputedStyle(title).whiteSpace);
      assert.equal(whiteSpace, "pre-line");

      // Without the document, a save starts from the older 200 KB settings file and writes a new one.
      rmSync(documentPath);
      const notes = "旧设定".repeat(22_500); // about 200 KB, within what the native side reads
      writeProjectFile(root, "production-plan.json", { projectConfig: { visual_style: "水彩" }, notes });
      await page.getByTestId("drama-refresh").click();
      // The refused edit is still held: the settings now read from elsewhere are offered, and taken.
      await page.getByTestId("confirm-dialog").getByRole("button", { name: "放弃修改并重新载入" }).click();
      await page.getByTestId("drama-settings-chips").getByText("水彩").waitFor();
      await editor.getByRole("radio", { name: "9:16" }).click();
      await page.getByTestId("drama-visual-style-input").fill("水墨");
      await page.getByTestId("drama-save-config").click();
      await page.locator("[data-sonner-toast]").filter({ hasText: "项目配置已保存" }).waitFor();
      const saved = readFileSync(documentPath, "utf8");
      assert.ok(saved.startsWith('{\n  "projectConfig": {'), saved.slice(0, 40));
      assert.ok(saved.endsWith("}\n"));
      const document = JSON.parse(saved);
      assert.equal(document.notes, notes);
      assert.equal(document.projectConfig.visualStyle.name, "水墨");
      assert.equal(document.projectConfig.delivery.videoAspectRatio, "9:16");

      // A project document above the viewer's 256 KiB preview limit is still read whole: its settings show, and a save keeps the rest.
      // Its style differs from the one shown, so the flow sees the reload land before it edits: an edit made
      // while the reload is under way is held against the changed file, and its save asks first.
      const longNotes = "长设定".repeat(35_000); // about 315 KB
      const longConfig = {
        ...document.projectConfig,
        visualStyle: { ...document.projectConfig.visualStyle, name: "青绿" },
      };
      writeFileSync(
        documentPath,
        `${JSON.stringify({ ...document, projectConfig: longConfig, notes: longNotes }, null, 2)}\n`,
      );
      await page.getByTestId("drama-refresh").click();
      await page.getByTestId("drama-settings-chips").getByText("青绿").waitFor();
      await page.getByTestId("drama-visual-style-input").fill("工笔");
      await page.getByTestId("drama-save-config").click();
      // The earlier save's notice may still be on screen: the flow waits for the file itself.
      await until(() => readFileSync(documentPath, "utf8").includes('"工笔"'), "the second save");
      const large = JSON.parse(readFileSync(documentPath, "utf8"));
      assert.equal(large.projectConfig.visualStyle.name, "工笔");
      assert.equal(large.notes, longNotes);
      // Above the document limit the settings are not read, and a save says why in the user's language and writes nothing.
      const oversized = `${JSON.stringify({ notes: "a".repeat(33 * 1024 * 1024) })}\n`;
      writeFileSync(documentPath, oversized);
      await page.getByTestId("drama-refresh").click();
      for (const [language, reason] of [
        ["zh", "项目文档超过 32 MiB，无法读取"],
        ["en", "The project document is larger than 32 MiB and cannot be read"],
      ]) {
        await useLanguage(page, language);
        // The refusal is shown where the settings are read, with its reason: the document is there, not missing.
        const shown = page.getByTestId("document-refused").filter({ hasText: ".mirevak/project.json" });
        await shown.filter({ hasText: reason }).waitFor();
        assert.doesNotMatch(await shown.innerText(), language === "en" ? /[\u4e00-\u9fff]/ : /UTF-8|could not/);
        const configStage = page.getByTestId("drama-stage-strip").locator('[data-stage-id="config"]');
        await configStage.filter({ hasText: language === "en" ? "unreadable" : "无法读取" }).waitFor();
        await page.getByTestId("drama-visual-style-input").fill(`写意 ${language}`);
        await page.getByTestId("drama-save-config").click();
        const why = page.locator("[data-sonner-toast]").filter({ hasText: reason });
        await why.waitFor();
        assert.doesNotMatch(await why.innerText(), language === "en" ? /[\u4e00-\u9fff]/ : /UTF-8/);
        const labels = language === "en" ? { light: "Light", dark: "Dark" } : undefined;
        await screenshotBothThemes(page, join(shots, `document-too-large-${language}`), labels);
      }
      // The canvas, which reads the settings too, says the same above its view.
      await page.getByTestId("panel-action-canvas").first().click();
      const overCanvas = page
        .getByTestId("document-refused")
        .filter({ hasText: "The project document is larger than 32 MiB and cannot be read" });
      await overCanvas.waitFor();
      await withSidebar(page);
      await screenshotBothThemes(page, join(shots, "document-too-large-canvas-en"), { light: "Light", dark: "Dark" });
      await page.getByTestId("panel-action-canvas").first().click();
      await page.getByTestId("drama-workspace-panel").waitFor();
      assert.equal(readFileSync(documentPath, "utf8"), oversized);
      await useLanguage(page, "zh");
      writeFileSync(documentPath, `${JSON.stringify(large, null, 2)}\n`);
      await page.getByTestId("drama-refresh").click();
      // The edit the refused saves kept is offered against the readable file again; the file is taken.
      await page.getByTestId("confirm-dialog").getByRole("button", { name: "放弃修改并重新载入" }).click();
      await page.getByTestId("drama-settings-chips").getByText("工笔").waitFor();
      assert.equal(await page.getByTestId("drama-visual-style-input").inputValue(), "工笔");

      // The storyboard brings two new characters; the runs' ignore list (with a byte-order mark) takes one out.
      writeStoryboardStage(root);
      await page.getByTestId("drama-refresh").click();
      const storyboards = panel.locator('[data-drama-workbench-section-id="storyboards"]');
      const newAssets = storyboards.locator('[data-action-id="process-new-assets"]');
      await newAssets.filter({ hasText: "（2）" }).waitFor();
      writeProjectFile(
        root,
        ".mirevak/runs/storyboard_missing_reference_ignores.json",
        `\uFEFF${JSON.stringify({ character: ["老周"] })}`,
      );
      await page.getByTestId("drama-refresh").click();
      await newAssets.filter({ hasText: "（1）" }).waitFor();
      // The button says why there are new assets.
      await newAssets.hover();
      await page.getByRole("tooltip").filter({ hasText: "为什么会有新资产？" }).waitFor();
      await page.mouse.move(0, 0);

      // The ignore list is one of the asset design files.
      const designFiles = panel.getByTestId("drama-asset-design-files");
      await designFiles.getByRole("button").first().click();
      await designFiles.getByText("已忽略资产：1 个定义", { exact: false }).waitFor();

      // At both widths the clip tiles stay apart inside the panel and the style field keeps its width.
      const clips = panel.getByTestId("drama-episode-clips").filter({ hasText: "EP01" });
      await clips.getByRole("button").first().click();
      for (const [width, height] of [
        [1280, 800],
        [1920, 1080],
      ]) {
        await page.setViewportSize({ width, height });
        await clips.scrollIntoViewIfNeeded();
        const tiles = clips.locator("button[data-path$='.webm']");
        await until(async () => (await tiles.count()) === 5, "five clip tiles");
        const boxes = await tiles.evaluateAll((all) => all.map((tile) => tile.getBoundingClientRect().toJSON()));
        const bounds = await clips.evaluate((card) => card.getBoundingClientRect().toJSON());
        assert.deepEqual(layoutFaults(boxes, bounds), [], `at ${width} wide`);
        const styleField = await page.getByTestId("drama-visual-style-input").boundingBox();
        assert.ok(styleField.width >= 150, `the style field is ${styleField.width}px wide at ${width}`);
        for (const language of ["zh", "en"]) {
          await useLanguage(page, language);
          await page.getByTestId("drama-project-title").scrollIntoViewIfNeeded();
          const labels = language === "en" ? { light: "Light", dark: "Dark" } : undefined;
          await screenshotBothThemes(page, join(shots, `workbench-${width}-${language}`), labels);
          await clips.scrollIntoViewIfNeeded();
          await screenshotBothThemes(page, join(shots, `workbench-clips-${width}-${language}`), labels);
        }
        await useLanguage(page, "zh");
      }
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("tells why the drama set-up stopped, naming the file by its place in the project, in the user's language", async () => {
    const shots = join(artifactsDir(), "drama-project");
    mkdirSync(shots, { recursive: true });
    const native = await startNative({ env: { MIREVAK_RESOURCE_DIR: skills, ...standIns.members.env } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    const told = {
      zh: "初始化voz项目结构失败：.mirevak/project_manifest.json: 文件不是 UTF-8 文本",
      en: "Failed to initialize drama project structure: .mirevak/project_manifest.json: The file is not UTF-8 text",
    };
    try {
      // Folders the set-up has not prepared yet, whose manifest is not text.
      const projects = {};
      for (const language of ["zh", "en"]) {
        const project = await native.call("project_create", { name: `Big-${language}` });
        mkdirSync(join(project.path, ".mirevak"), { recursive: true });
        writeFileSync(
          join(project.path, ".mirevak", "project_manifest.json"),
          Buffer.concat([Buffer.from('{"name":"'), Buffer.from([0xff]), Buffer.from('"}')]),
        );
        projects[language] = project;
      }
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      for (const language of ["zh", "en"]) {
        const project = projects[language];
        const name = project.name;
        if (language === "en") await useLanguage(page, "en");
        const newChat = language === "en" ? `New chat in ${name}` : `在 ${name} 中新建会话`;
        await page.getByTestId("project-row").filter({ hasText: name }).getByRole("button", { name: newChat }).click();
        await page
          .getByTestId("project-type-picker")
          .getByRole("tab", { name: language === "en" ? "ZO Rozav" : "voz" })
          .click();
        // The notice is held as it comes, as the pointer on it holds it: the flow reads it whatever its time.
        // The first project's notice may still be held there: this project's is the one in this language.
        const title = await heldNotice(page, told[language]);
        assert.equal(title, told[language]);
        assert.ok(!title.includes(project.path), "no absolute path");
        const labels = language === "en" ? { light: "Light", dark: "Dark" } : undefined;
        await screenshotBothThemes(page, join(shots, `scaffold-refused-${language}`), labels);
      }
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
