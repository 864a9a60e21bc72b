// The drama canvases against the real headless program: a fixture drama
// project with a character, a scene and an episode whose video-prompt file
// the user rewires on the canvas. File pickers are answered by the test, the
// canvas action runs the fixture skill script. Screenshots of both canvases
// in both themes and languages go to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  canvasAtRest,
  deliver,
  dragBetween,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  panToCentre,
  pastStartup,
  pressOnCanvas,
  repoRoot,
  scratchDir,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  until,
  withSidebar,
} from "./harness.mjs";

const artifacts = artifactsDir();
const fixture = join(repoRoot, "tests", "fixtures", "skills", "drama-canvas");
const skip = nativeFlowSkip();
const FIXED_NOW = 1767225600000;

// Two small PNG pictures, 64 × 36, red and blue.
const PICTURES = {
  red: "89504e470d0a1a0a0000000d4948445200000040000000240802000000b66eabc5000000394944415478daedcf410900000804b00b76fd3196197c0a831558a67d2d0202020202020202020202020202020202020202020202020202370b79ec40a64537a57a0000000049454e44ae426082",
  blue: "89504e470d0a1a0a0000000d4948445200000040000000240802000000b66eabc50000003a4944415478daedcf410900000804b00b6630231acb0c3e85c10a2cd5f35a04040404040404040404040404040404040404040404040404046e1646d45cc4ccff33d60000000049454e44ae426082",
};
const png = (colour) => Buffer.from(PICTURES[colour], "hex");

async function switchLanguage(page, label) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label, exact: true }).click();
  await page.keyboard.press("Escape");
}

const viewportTransform = (page) =>
  page
    .locator(".react-flow__viewport")
    .first()
    .evaluate((el) => window.getComputedStyle(el).transform);

describe("drama canvases", { skip }, () => {
  const standIns = servePageAndMembers();

  it("opens the asset and episode canvases, keeps the view, rewires references, imports, runs an action and saves a prompt", async () => {
    const home = scratchDir("mv-canvas-");
    const picked = join(home, "新图.png");
    writeFileSync(picked, png("red"));
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: fixture } });
    const browser = await launchBrowser();
    const relayed = [];
    await installRelayTransport(browser.context, (request, page) => {
      relayed.push(JSON.stringify(request));
      // The system file chooser is the user's; the test chooses for them.
      if (request.cmd === "pick_native_file") return void deliver(page, { id: request.id, ok: picked });
      if (request.cmd === "pick_native_files") return void deliver(page, { id: request.id, ok: [picked] });
      native.relay(request, page);
    });
    try {
      const project = await native.call("project_create", {
        name: "Canvas",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      cpSync(join(fixture, "project"), project.path, { recursive: true });
      for (const picture of ["资产/角色/李雷.png", "资产/场景/街道.png"])
        writeFileSync(join(project.path, picture), png("red"));
      // A pickup shot already made for GROUP01.
      mkdirSync(join(project.path, "补镜头", "EP01"), { recursive: true });
      writeFileSync(join(project.path, "补镜头", "EP01", "GROUP01_补镜头02.mp4"), "");
      const promptFile = join(project.path, "视频片段", "视频提示词", "EP01 视频提示词.json");

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      const canvas = page.getByTestId("drama-asset-canvas");
      const openCanvas = async () => {
        const row = page
          .getByTestId("project-row")
          .filter({ hasText: "Canvas" })
          .getByRole("button", { name: /Canvas/ });
        await row.or(canvas).first().waitFor();
        if (!(await canvas.isVisible())) {
          await row.last().click();
          await page.getByTestId("panel-action-canvas").first().click();
        }
        await page.locator(".react-flow__viewport").first().waitFor();
      };
      await openCanvas();
      await page.getByTestId("character-asset-node").filter({ hasText: "李雷" }).waitFor();
      assert.equal(await page.getByTestId("skill-canvas-option-ep01").count(), 1, "one script episode, one entry");

      // Pan and zoom, then find the same corner after a reload. Two drags
      // across the stage take the view well away from where it opened.
      const pane = page.locator(".react-flow__pane").first();
      await canvasAtRest(pane);
      const box = await pane.boundingBox();
      for (let i = 0; i < 2; i += 1) {
        await page.mouse.move(box.x + box.width - 30, box.y + box.height - 100);
        await page.mouse.down();
        await page.mouse.move(box.x + 30, box.y + 60, { steps: 10 });
        await page.mouse.up();
      }
      await pressOnCanvas(page.getByTestId("canvas-zoom-in"));
      await page.getByTestId("canvas-zoom-value").filter({ hasText: "67%" }).waitFor();
      await pressOnCanvas(page.getByTestId("canvas-zoom-out"));
      await page.getByTestId("canvas-zoom-value").filter({ hasText: "50%" }).waitFor();
      // The view is stored a moment after the last move ends.
      await page.waitForFunction(() => {
        const key = Object.keys(window.localStorage).find((k) =>
          k.startsWith("mirevak.skillCanvas.dramaAssetViewport.v4:"),
        );
        const stored = key && JSON.parse(window.localStorage.getItem(key));
        const viewport = document.querySelector(".react-flow__viewport");
        const shown = new window.DOMMatrix(window.getComputedStyle(viewport).transform);
        return stored && Math.abs(stored.left + shown.e) < 0.01 && Math.abs(stored.top + shown.f) < 0.01;
      });
      const before = await viewportTransform(page);
      await page.reload();
      await pastStartup(page, page.getByTestId("desktop-sidebar"));
      await openCanvas();
      assert.equal(await viewportTransform(page), before, "the stored view is shown again");

      // Edit the character's main-image prompt; only that value changes in its file.
      await page.getByTestId("canvas-reset-layout").click();
      await pressOnCanvas(page.getByTestId("character-asset-node").getByTestId("asset-media-main"));
      const editor = page.getByTestId("asset-prompt-editor");
      await page.waitForFunction(() =>
        document.querySelector('[data-testid="asset-prompt-editor"]')?.value.includes("白衬衫"),
      );
      await editor.fill("李雷，二十岁，蓝外套。");
      await page.getByTestId("asset-prompt-save").click();
      await page.getByTestId("asset-prompt-status").filter({ hasText: "已保存" }).waitFor();
      assert.equal(
        readFileSync(join(project.path, "资产/角色/角色定义.json"), "utf8"),
        readFileSync(join(fixture, "project/资产/角色/角色定义.json"), "utf8").replace(
          "李雷，二十岁，白衬衫，正面半身像。",
          "李雷，二十岁，蓝外套。",
        ),
      );
      await page.screenshot({ path: join(artifacts, "drama-asset-inspector-zh.png") });
      // The picture opens over the whole window and Escape closes it again.
      await page.getByTestId("asset-open-media-preview").click();
      await page.getByTestId("asset-media-preview").waitFor();
      await page.keyboard.press("Escape");
      await page.getByTestId("asset-media-preview").waitFor({ state: "detached" });
      await page.getByTestId("asset-prompt-inspector-close").click();

      // A canvas action through the fixture script replaces the scene's picture.
      writeFileSync(picked, png("blue"));
      await pressOnCanvas(
        page.getByTestId("simple-asset-node").filter({ hasText: "街道" }).getByTestId("asset-upload-reference"),
      );
      // The pick answers first, so wait for the file rather than for the spinner.
      await until(
        () => readFileSync(join(project.path, "资产/场景/街道.png")).equals(readFileSync(picked)),
        "the scene picture is replaced",
      );
      await page.waitForFunction(() => !document.querySelector('[data-testid="simple-asset-node"] .animate-spin'));
      assert.equal(await page.getByTestId("simple-asset-node").getByRole("alert").count(), 0);

      // The character's 3-view image is replaced the same way; without one it goes to the standard folder.
      const character = page.getByTestId("character-asset-node").filter({ hasText: "李雷" });
      // The character's card runs past the stage's right edge, where its header buttons are.
      const turnaround = character.getByTestId("character-upload-turnaround");
      await panToCentre(turnaround);
      await pressOnCanvas(turnaround);
      await until(() => existsSync(join(project.path, "资产/角色/多视图/李雷.png")), "the 3-view image is written");
      assert.deepEqual(readFileSync(join(project.path, "资产/角色/多视图/李雷.png")), readFileSync(picked));
      await page.waitForFunction(() => !document.querySelector('[data-testid="character-asset-node"] .animate-spin'));
      assert.equal(await character.getByRole("alert").count(), 0);

      // The picker searches its list.
      await page.getByTestId("asset-navigator-characters").click();
      const search = page.getByTestId("visibility-picker-search");
      await search.fill("李");
      await page.getByRole("dialog", { name: "角色" }).getByText("李雷").waitFor();
      await search.fill("不存在");
      await page.getByText("没有匹配的资产").waitFor();
      await page.getByTestId("asset-navigator-characters").click();

      await withSidebar(page);
      await screenshotBothThemes(page, join(artifacts, "drama-asset-canvas-zh"));

      // The episode: connect the referenced character to GROUP02 by dragging a line.
      await page.getByTestId("skill-canvas-option-ep01").click();
      const group2 = page.getByTestId("episode-group-node").filter({ hasText: "GROUP02" });
      await group2.waitFor();
      await page.clock.setFixedTime(FIXED_NOW);
      const handle = page
        .getByTestId("episode-asset-node")
        .filter({ hasText: "李雷" })
        .getByTestId("episode-asset-handle");
      await dragBetween(page, handle, group2.locator(".react-flow__handle.target"));
      const expected = readFileSync(join(fixture, "expected", "EP01 视频提示词.json"), "utf8");
      await until(() => readFileSync(promptFile, "utf8") === expected, "the prompt file is rewritten");
      await group2
        .getByTestId("episode-group-prompt")
        .filter({ hasText: "参考信息说明：图1是（角色：李雷）" })
        .waitFor();
      // The connected group is active: the pill counts its references.
      await page.getByTestId("episode-summary-pill").filter({ hasText: "1" }).waitFor();
      const revision = page.getByTestId("episode-supplement-container").getByTestId("episode-supplement-card");
      assert.equal(await revision.getAttribute("data-supplement-status"), "success");
      await revision.filter({ hasText: "02" }).waitFor();

      // The group navigator finds groups by their prompt.
      await page.getByTestId("episode-group-navigator-button").click();
      const navigator = page.getByTestId("episode-group-navigator-menu");
      await navigator.getByRole("searchbox").fill("离开");
      assert.deepEqual(await navigator.getByTestId("visibility-picker-item").allTextContents(), [
        "GROUP02引用的资产 1",
      ]);
      await navigator.getByRole("searchbox").fill("GROUP09");
      await navigator.getByText("没有匹配的分组").waitFor();
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 200);

      // A local picture from the canvas menu is copied into the project and placed on the canvas.
      // The drawn line may have moved the view on its own; the menu opens where the pointer is.
      const stage = page.getByTestId("episode-canvas-stage");
      await canvasAtRest(stage.locator(".react-flow__pane"));
      const area = await stage.boundingBox();
      await page.mouse.click(area.x + 260, area.y + area.height - 160, { button: "right" });
      await page.getByTestId("episode-add-local-file").click();
      await page.getByTestId("episode-asset-node").filter({ hasText: "新图" }).waitFor();
      const imports = join(project.path, ".mirevak", "canvas-imports");
      assert.deepEqual(readdirSync(imports), ["新图.png"]);

      // A project character from the canvas menu's picker joins the canvas as a floating asset.
      await page.mouse.click(area.x + 260, area.y + area.height - 250, { button: "right" });
      await page.getByTestId("episode-add-project-character").click();
      const picker = page.getByTestId("episode-project-picker");
      await picker.getByRole("searchbox").fill("街道");
      await picker.getByText("暂无可用的角色资产").waitFor();
      await picker.getByRole("searchbox").fill("李");
      // The character's 3-view, uploaded above, is a card of its own beside the main picture.
      const options = picker.getByTestId("episode-project-picker-option").filter({ hasText: "李雷" });
      const main = options.filter({ hasText: "主图" });
      await main.waitFor();
      assert.deepEqual(await options.allTextContents(), ["李雷三视图", "李雷主图"]);
      await main.click();
      await picker.waitFor({ state: "detached" });
      await page.getByTestId("episode-asset-node").filter({ hasText: "李雷" }).nth(1).waitFor();

      await screenshotBothThemes(page, join(artifacts, "drama-episode-canvas-zh"));
      await switchLanguage(page, "English");
      await page.getByTestId("skill-canvas-option-assets").click();
      await page.getByTestId("character-asset-node").waitFor();
      await screenshotBothThemes(page, join(artifacts, "drama-asset-canvas-en"), { light: "Light", dark: "Dark" });
      await page.getByTestId("skill-canvas-option-ep01").click();
      await group2.waitFor();
      await screenshotBothThemes(page, join(artifacts, "drama-episode-canvas-en"), { light: "Light", dark: "Dark" });

      // Renaming the character runs through the script and reports its counts.
      await page.getByTestId("skill-canvas-option-assets").click();
      // Pressed once the canvas has placed its stored view: a card that
      // leaves the drawn area meanwhile is drawn anew, without an open field.
      await panToCentre(page.getByTestId("character-rename"));
      await pressOnCanvas(page.getByTestId("character-rename"));
      const renameInput = page.getByTestId("character-rename-input");
      await renameInput.fill("Han Mei");
      await page.keyboard.press("Enter");
      await page
        .getByTestId("rename-status-text")
        .filter({ hasText: /Renamed "李雷" to "Han Mei"\. Scanned \d+ project files and updated 3 files\./ })
        .waitFor();
      // The dialog covers the theme switch: one picture in the current theme.
      await page.screenshot({ path: join(artifacts, "drama-asset-rename-en.png") });
      await page.getByTestId("rename-status-close").click();
      // The renamed character's own card: the script rewrites text files only,
      // so the pictures keep a card of 李雷 beside it that names Han Mei too.
      await page.getByTestId("rf__node-character:Han Mei").getByTestId("character-asset-node").waitFor();
      assert.match(readFileSync(join(project.path, "资产/角色/角色定义.json"), "utf8"), /"name": "Han Mei"/);

      // Regenerating GROUP02's video hands the agent a request that names the asset wired to it.
      await page.getByTestId("skill-canvas-option-ep01").click();
      await pressOnCanvas(group2, { position: { x: 60, y: 14 } });
      const inspector = page.getByTestId("asset-prompt-inspector");
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      await page.screenshot({ path: join(artifacts, "drama-group-inspector-en.png") });
      await inspector.getByTestId("asset-regenerate").click();
      const request = await until(
        () => relayed.find((text) => text.includes("Regenerate the Group video for GROUP02")),
        "the regeneration request reaches the agent",
      );
      assert.match(request, /Currently connected assets:\\n- Character｜Han Mei｜[^｜]*｜资产\/角色\/Han Mei\.png/);
      assert.match(request, /Prompt source: 视频片段\/视频提示词\/EP01 视频提示词\.json/);
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
