// The drama workspace against the real native side with the fixture skills:
// a drama project made in the New project dialog has its folder prepared, its stages and sections fill from the
// documents the agent would write, the settings are saved into the project
// document without losing its other members (and not over a change another
// writer made meanwhile), and an episode's clips play back to back.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join, resolve, sep } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  createProject,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });

const skills = join(repoRoot, "tests", "fixtures", "skills");
const media = join(repoRoot, "tests", "fixtures", "media");

/**
 * The web view serves project media through its own asset scheme; here a
 * loopback server stands in for it, and every asset address the page sets on
 * a media element is pointed there. Only files under `root` are served.
 */
async function serveAssets(root) {
  const server = createServer((request, response) => {
    // Like the native scheme, the address carries the absolute path's segments after the host.
    const path = resolve("/", decodeURIComponent(new URL(request.url, "http://x").pathname.slice("/asset/".length)));
    if (!path.startsWith(root + sep) || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    const body = readFileSync(path);
    response.writeHead(200, { "content-type": path.endsWith(".webm") ? "video/webm" : "application/octet-stream" });
    response.end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { base: `http://127.0.0.1:${server.address().port}/asset/`, close: () => server.close() };
}

/* global Element, HTMLMediaElement, HTMLImageElement -- pointAssetsAt runs in the page */
function pointAssetsAt(base) {
  const rewrite = (value) =>
    typeof value === "string" && value.startsWith("asset://localhost/")
      ? base + value.slice("asset://localhost/".length)
      : value;
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    return setAttribute.call(this, name, name === "src" ? rewrite(value) : value);
  };
  for (const proto of [HTMLMediaElement.prototype, HTMLImageElement.prototype]) {
    const src = Object.getOwnPropertyDescriptor(proto, "src");
    Object.defineProperty(proto, "src", {
      ...src,
      set(value) {
        src.set.call(this, rewrite(value));
      },
    });
  }
  // Which clip each play started, in order.
  window.__playedClips = [];
  document.addEventListener("play", (e) => window.__playedClips.push(e.target.dataset.clipPath), true);
}

/** What the agent would have written by the clip stage of episode 1. */
function writeProductionDocuments(root) {
  writeProjectFile(root, "剧本/原剧本/雨夜.txt", "雨夜的故事");
  writeProjectFile(root, "剧本/EP01.txt", "第一集");
  writeProjectFile(root, "剧本/EP02.txt", "第二集");
  writeProjectFile(root, "资产/角色/角色定义.json", [{ name: "林小雨" }]);
  writeProjectFile(root, "分镜/EP01.json", {
    scenes: [
      { scene_id: "EP01_SC01", duration: 40, characters: "林小雨、阿杰" },
      { scene_id: "EP01_SC02", duration: 35, characters: "林小雨" },
    ],
  });
  writeProjectFile(root, "视频片段/分组方案/EP01 视频分组方案.json", { 1: ["EP01_SC01"], 2: ["EP01_SC02"] });
  ["red", "green", "blue"].forEach((colour, i) =>
    copyFileSync(
      join(media, `clip-${colour}.webm`),
      join(mkdirp(root, "视频片段/视频/EP01"), `group0${i + 1}_take.webm`),
    ),
  );
}

/** The agent's change to the workbench layout: the artifacts section, before the merge (which ends the list). */
function showArtifactsSection(root) {
  const path = join(root, ".mirevak", "workbench.json");
  const definition = JSON.parse(readFileSync(path, "utf8"));
  const merge = definition.sections.findIndex((section) => section.id === "merge");
  definition.sections.splice(merge, 0, { id: "artifacts" });
  writeFileSync(path, JSON.stringify(definition, null, 2));
}

function mkdirp(root, path) {
  mkdirSync(join(root, path), { recursive: true });
  return join(root, path);
}

describe("drama workspace against the native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("prepares a project, fills its sections, saves its settings and plays an episode", async () => {
    const { server, members } = standIns;
    const native = await startNative({ env: { MIREVAK_RESOURCE_DIR: skills, ...members.env } });
    const browser = await launchBrowser();
    let assets = null;
    try {
      // Project media is served from the program's home, where the workspace folder lies.
      assets = await serveAssets(resolve(native.home));
      await browser.context.addInitScript(pointAssetsAt, assets.base);
      await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
      const page = await browser.context.newPage();
      await page.goto(server.url);
      await signInToDesktop(page);
      // The project is made as a user makes it: the drama type on the landing, then New project.
      await page.getByTestId("project-type-picker").getByRole("tab", { name: "voz" }).click();
      await createProject(page, "Rain");
      const project = (await native.call("project_list")).find((p) => p.name === "Rain");
      const root = project.path;
      // A conversation that reported a storyboard it made.
      const conversation = await native.call("conversation_create", {
        projectId: project.id,
        title: "雨夜分镜",
        workflowSkillPath: "drama-gen/SKILL.md",
      });
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "assistant",
        content: "分镜已写好。",
        metadataJson: JSON.stringify({
          orchestratorEventPayload: {
            artifacts: [
              { path: "分镜/EP01.json", label: "EP01 分镜" },
              { path: "剧本/EP01.txt", label: "EP01 剧本" },
            ],
          },
        }),
      });
      assert.ok(resolve(root).startsWith(resolve(native.home) + sep), root);
      // The sidebar reads the project's conversations again when the archived ones are shown.
      await page.getByTestId("toggle-archived").click();
      await page.getByTestId("project-conversation-row").filter({ hasText: "雨夜分镜" }).waitFor();
      await page.getByTestId("toggle-archived").click();

      // The new project's folder was prepared once the dialog had made it: the drama files are on disk.
      await waitFor(() => existsSync(join(root, ".mirevak", "workbench.json")));
      await page.getByTestId("panel-action-workbench").click();
      const panel = page.getByTestId("drama-workspace-panel");
      await panel.waitFor();
      await panel.locator('[data-drama-workbench-section-id="videoGroups"]').waitFor();

      // Merging before there are clips leaves the composer empty with the reason as a ghost hint, and
      // the composer flashes; in either language.
      const composerInput = page.getByTestId("chat-composer-input");
      const mergeAction = panel.locator('[data-drama-workbench-section-id="merge"] [data-action-id="merge-video"]');
      const hint = page.getByTestId("chat-composer-inline-hint");
      await mergeAction.click();
      await hint.getByText("还没有可合成的片段。").waitFor();
      await page.locator('[data-testid="chat-composer"][data-attention-pulse]').waitFor();
      assert.equal(await composerInput.inputValue(), "");
      await screenshotBothThemes(page, join(artifactsDir(), "drama-composer-hint-zh"));
      await switchLanguage(page, "en");
      await mergeAction.click();
      await hint.getByText("There are no video clips available to merge right now.").waitFor();
      await screenshotBothThemes(page, join(artifactsDir(), "drama-composer-hint-en"), {
        light: "Light",
        dark: "Dark",
      });
      await switchLanguage(page, "zh");
      // Typing over it ends the hint.
      await composerInput.fill("合成");
      await hint.waitFor({ state: "detached" });

      // The agent's documents fill the stages and sections after a refresh.
      writeProductionDocuments(root);
      showArtifactsSection(root);
      await page.getByTestId("drama-refresh").click();
      const strip = page.getByTestId("drama-stage-strip");
      await strip.locator('[data-stage-id="script"][data-complete="true"]').waitFor();
      await strip.locator('[data-stage-id="clips"][data-complete="true"]').waitFor();
      const storyboards = panel.locator('[data-drama-workbench-section-id="storyboards"]');
      // 阿杰 appears in a storyboard without a definition: one new asset, counted on its button.
      await storyboards.locator('[data-action-id="process-new-assets"]').filter({ hasText: "（1）" }).waitFor();
      await storyboards.getByText("1 分 15 秒", { exact: false }).waitFor();
      const clips = panel.getByTestId("drama-episode-clips");
      await clips.filter({ hasText: "EP01" }).filter({ hasText: "3" }).waitFor();
      // A composer-only guide puts its draft in the composer, without a hint.
      await storyboards.locator('[data-action-id="process-new-assets"]').click();
      await page.locator('[data-testid="chat-composer"][data-attention-pulse]').waitFor();
      assert.equal(await composerInput.inputValue(), "请定义分镜中用到的新资产并生成它们的图片。");
      assert.equal(await hint.count(), 0);

      // The open conversation's artifacts are listed and open in the inspector.
      const artifactsSection = panel.locator('[data-drama-workbench-section-id="artifacts"]');
      await artifactsSection.getByText("本会话还没有产物。").waitFor();
      await page.getByTestId("project-conversation-row").filter({ hasText: "雨夜分镜" }).click();
      await artifactsSection.getByRole("button", { name: "EP01 分镜" }).scrollIntoViewIfNeeded();
      await screenshotBothThemes(page, join(artifactsDir(), "drama-artifacts-zh"));
      // A JSON document takes the panel in place of the workbench; other files show at its bottom.
      await artifactsSection.getByRole("button", { name: "EP01 分镜" }).click();
      const inspector = panel.getByTestId("workspace-inspector");
      const split = panel.getByTestId("inspector-split");
      await inspector.getByTestId("workspace-inspector-path").getByText("分镜/EP01.json").waitFor();
      assert.equal(await split.getAttribute("data-inspector"), "full");
      assert.equal(await panel.getByTestId("drama-workbench-scroll-region").isVisible(), false);
      await inspector.getByTestId("workspace-inspector-close").click();
      await artifactsSection.getByRole("button", { name: "EP01 剧本" }).click();
      await inspector.getByTestId("workspace-inspector-text").filter({ hasText: "第一集" }).waitFor();
      assert.equal(await split.getAttribute("data-inspector"), "embedded");
      await panel.getByTestId("workspace-inspector-resize-edge").waitFor();
      assert.equal(await panel.getByTestId("drama-workbench-scroll-region").isVisible(), true);
      await screenshotBothThemes(page, join(artifactsDir(), "drama-inspector-zh"));
      await inspector.getByTestId("workspace-inspector-close").click();

      // Settings: the project document keeps members the page does not own, with their lexemes.
      const documentPath = join(root, ".mirevak", "project.json");
      const before = JSON.parse(readFileSync(documentPath, "utf8"));
      writeFileSync(
        documentPath,
        readFileSync(documentPath, "utf8").replace(
          /^\{/,
          '{\n  "budgetRatio": 1.50,\n  "ledgerId": 12345678901234567890,',
        ),
      );
      await page.getByTestId("drama-refresh").click();
      await page.getByTestId("drama-settings-toggle").click();
      const editor = page.getByTestId("drama-settings-editor");
      await editor.getByRole("radio", { name: "9:16" }).click();
      await editor.getByRole("radio", { name: "解说模式" }).click();
      await page.getByTestId("drama-visual-style-input").fill("水墨");
      await page.getByTestId("drama-save-config").click();
      await page.getByText("项目配置已保存").waitFor();
      const saved = readFileSync(documentPath, "utf8");
      assert.match(saved, /"budgetRatio": 1\.50,\n {2}"ledgerId": 12345678901234567890,/);
      const after = JSON.parse(saved);
      for (const key of Object.keys(before).filter((k) => k !== "projectConfig"))
        assert.deepEqual(after[key], before[key]);
      assert.equal(after.projectConfig.delivery.videoAspectRatio, "9:16");
      assert.equal(after.projectConfig.narrativeMode, "解说模式");
      assert.equal(after.projectConfig.visualStyle.name, "水墨");
      await page.getByTestId("drama-settings-chips").getByText("9:16").waitFor();
      // Commentary mode brings the narrator voice block into the assets section; binding the
      // narrator to a character runs the drama canvas script, whose mapping the block then shows.
      const narrator = panel.getByTestId("drama-narrator-voice");
      await narrator.getByRole("button", { name: "切换旁白音色" }).click();
      const source = page.getByTestId("narrator-voice-source-dialog");
      await source.getByText("林小雨").waitFor();
      await source.getByRole("button", { name: "确认切换" }).click();
      await source.waitFor({ state: "detached" });
      await narrator.getByText("使用角色 林小雨 的音色").waitFor();

      // Another writer changes the document after the page read it: the page's save does not overwrite it.
      const agentText = saved.replace('"budgetRatio": 1.50', '"budgetRatio": 2.25');
      writeFileSync(documentPath, agentText);
      await editor.getByRole("radio", { name: "16:9" }).click();
      await page.getByTestId("drama-save-config").click();
      // The edit stays, and the page asks; here the agent's version is taken.
      const changed = page.getByTestId("confirm-dialog");
      await changed.getByText("在你打开后被其他程序修改").waitFor();
      assert.equal(readFileSync(documentPath, "utf8"), agentText);
      await changed.getByRole("button", { name: "放弃修改并重新载入" }).click();
      await changed.waitFor({ state: "detached" });

      await screenshotBothThemes(page, join(artifactsDir(), "drama-workspace-zh"));

      // The episode's three clips play back to back, then the player says it reached the last one.
      await clips.filter({ hasText: "EP01" }).getByTestId("drama-play-episode").click();
      const player = page.getByTestId("episode-clip-player");
      await player.getByText("已播放到最后一个片段").waitFor({ timeout: 60_000 });
      const played = await page.evaluate(() => window.__playedClips.filter(Boolean));
      assert.deepEqual(
        [...new Set(played)],
        [
          "视频片段/视频/EP01/group01_take.webm",
          "视频片段/视频/EP01/group02_take.webm",
          "视频片段/视频/EP01/group03_take.webm",
        ],
      );
      assert.equal(await player.getByRole("button", { name: "下一个片段" }).isDisabled(), true);
      await page.screenshot({ path: join(artifactsDir(), "drama-clip-player-zh.png") });
      await page.keyboard.press("Escape");

      // The same workspace in English.
      await switchLanguage(page, "en");
      await panel.getByText("Show settings").or(panel.getByText("Hide settings")).first().waitFor();
      await screenshotBothThemes(page, join(artifactsDir(), "drama-workspace-en"), { light: "Light", dark: "Dark" });
      await artifactsSection.getByText("Session artifacts").first().scrollIntoViewIfNeeded();
      await screenshotBothThemes(page, join(artifactsDir(), "drama-artifacts-en"), { light: "Light", dark: "Dark" });
      await artifactsSection.getByRole("button", { name: "EP01 剧本" }).click();
      await inspector.getByTestId("workspace-inspector-text").filter({ hasText: "第一集" }).waitFor();
      await screenshotBothThemes(page, join(artifactsDir(), "drama-inspector-en"), { light: "Light", dark: "Dark" });
    } finally {
      await browser.close();
      assets?.close();
      await native.stop();
    }
  });
});

async function switchLanguage(page, language) {
  await page.getByTestId("account-button").click();
  await page.getByTestId(`language-${language}`).click();
  await page.keyboard.press("Escape");
}

async function waitFor(check, limit = 30_000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((ok) => setTimeout(ok, 100));
  }
}
