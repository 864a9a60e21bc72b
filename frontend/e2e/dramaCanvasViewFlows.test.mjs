// The drama canvases as a user moves around them, against the real headless
// program: the wardrobe and revision lines at the smallest zoom, the view
// after connecting a group, right-click menus at the window's corner, Escape
// with nothing focused, the MiniMax confirmation over the pickup-shot dialog,
// and a prompt saved after the file changed on disk. Screenshots of both
// canvases, the dialog with its confirmation and the inspector, in both
// themes and languages, go to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  deliver,
  dragBetween,
  zoomCanvasOutTo,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  openProject,
  scratchDir,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  saveUntilAsked,
  until,
  withSidebar,
} from "./harness.mjs";
import { dramaFixture, writeDramaProject } from "./dramaProject.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip();
const DEFINITIONS = "资产/角色/角色定义.json";

/** Whether an element lies wholly inside the window. */
async function insideWindow(page, locator) {
  const box = await locator.boundingBox();
  const size = page.viewportSize();
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height;
}

async function withTheme(page, label) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label, exact: true }).click();
  await page.keyboard.press("Escape");
}

describe("drama canvas view", { skip }, () => {
  const standIns = servePageAndMembers();

  it("draws every line, keeps the connected group in view, keeps menus inside, and saves nothing over outside changes", async () => {
    const home = scratchDir("mv-view-");
    const clip = join(home, "参考镜头.mp4");
    writeFileSync(clip, "mp4");
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: dramaFixture } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => {
      // The system file chooser is the user's; the test chooses a video for them.
      if (request.cmd === "pick_native_files") return void deliver(page, { id: request.id, ok: [clip] });
      native.relay(request, page);
    });
    try {
      const project = await native.call("project_create", {
        name: "View",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      const root = project.path;
      writeDramaProject(root, { wardrobe: true });

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await openProject(page, "View");
      await page.getByTestId("panel-action-canvas").first().click();
      await page.getByTestId("wardrobe-asset-node").waitFor();
      await withSidebar(page);

      // At the smallest zoom every card is in view, and the wardrobe's line to its character is drawn.
      await zoomCanvasOutTo(page, "10%");
      await page.locator(".drama-wardrobe-character-connector path").first().waitFor();
      await page.getByTestId("canvas-reset-layout").click();
      await screenshotBothThemes(page, join(artifacts, "drama-asset-lines-zh"));

      await page.getByTestId("skill-canvas-option-ep01").click();
      const group1 = page.getByTestId("episode-group-node").filter({ hasText: "GROUP01" });
      const group2 = page.getByTestId("episode-group-node").filter({ hasText: "GROUP02" });
      await group2.waitFor();
      // The shots' durations make GROUP01's title.
      await group1.getByText("GROUP01（5 秒）").waitFor();
      await zoomCanvasOutTo(page, "10%");
      await page.getByTestId("rf__edge-supplement:EP01:GROUP01").locator("path").first().waitFor();
      await page
        .getByTestId("rf__edge-reference:character:资产/角色/李雷.png->EP01:GROUP01")
        .locator("path")
        .first()
        .waitFor();
      await page.getByTestId("canvas-reset-layout").click();
      await page.getByTestId("canvas-zoom-value").filter({ hasText: "50%" }).waitFor();

      // Connecting the character to GROUP02 leaves the view on GROUP02; both are in sight at 25%.
      await zoomCanvasOutTo(page, "25%");
      const pane = await page.getByTestId("episode-canvas-stage").boundingBox();
      await page.mouse.move(pane.x + 60, pane.y + pane.height - 120);
      await page.mouse.down();
      await page.mouse.move(pane.x + 360, pane.y + pane.height - 120, { steps: 10 });
      await page.mouse.up();
      const handle = page
        .getByTestId("episode-asset-node")
        .filter({ hasText: "李雷" })
        .getByTestId("episode-asset-handle");
      await dragBetween(page, handle, group2.locator(".react-flow__handle.target"));
      const promptFile = join(root, "视频片段/视频提示词/EP01 视频提示词.json");
      await group2
        .getByTestId("episode-group-prompt")
        .filter({ hasText: "参考信息说明：图1是（角色：李雷）" })
        .waitFor();
      assert.match(readFileSync(promptFile, "utf8"), /"groupName": "GROUP02"[\s\S]*资产\/角色\/李雷\.png/);
      await page.getByTestId("episode-summary-pill").waitFor();
      const stage = page.getByTestId("episode-canvas-stage");
      await until(async () => {
        const area = await stage.boundingBox();
        const box = await group2.boundingBox();
        return Math.abs(box.y + box.height / 2 - (area.y + area.height / 2)) < 40;
      }, "GROUP02 in the middle of the view");
      await screenshotBothThemes(page, join(artifacts, "drama-episode-connected-zh"));

      // A right click at the window's bottom-right corner opens the menu inside the window. It is
      // given to what the canvas has at that spot: a notice in the corner (the notification
      // summary, which keeps its time while the pointer is on it) would otherwise take it.
      await fetch(new URL("dev/notifications", standIns.members.env.MIREVAK_API_BASE_URL), {
        method: "POST",
        body: JSON.stringify({ title: "渲染完成", content: "第 1 集的视频已生成。" }),
      });
      await page.getByTestId("notification-summary-toast").waitFor();
      const area = await stage.boundingBox();
      const corner = { x: area.x + area.width - 4, y: area.y + area.height - 4 };
      const target = await stage.evaluate((element, { x, y }) => {
        // What the canvas has at the spot, under whatever lies over it.
        const under = document.elementsFromPoint(x, y).find((hit) => element.contains(hit));
        under?.dispatchEvent(
          new window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }),
        );
        return under?.className?.baseVal ?? under?.className ?? null;
      }, corner);
      assert.ok(target, "the canvas is at the window's corner");
      const menu = page.getByTestId("episode-canvas-menu");
      await menu.waitFor();
      assert.ok(await insideWindow(page, menu), "the menu is inside the window");
      // Escape closes it with nothing focused, and so the group navigator.
      await page.evaluate(() => document.activeElement?.blur?.());
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      await page.getByTestId("episode-group-navigator-button").click();
      await page.getByTestId("episode-group-navigator-menu").waitFor();
      await page.evaluate(() => document.activeElement?.blur?.());
      await page.keyboard.press("Escape");
      await page.getByTestId("episode-group-navigator-menu").waitFor({ state: "detached" });

      // The MiniMax confirmation opens over the pickup-shot dialog and takes the click.
      for (const [language, themes] of [
        ["zh", ["浅色", "深色"]],
        ["en", ["Light", "Dark"]],
      ]) {
        if (language === "en") await switchLanguage(page, "English");
        for (const theme of themes) {
          await withTheme(page, theme);
          await group1.getByTestId("supplement-open").click();
          const dialog = page.getByTestId("supplement-dialog");
          await dialog.waitFor();
          // The group the dialog was opened from is the active one.
          assert.equal(await group1.getAttribute("data-active"), "true");
          await dialog.getByRole("button", { name: /上传本地文件|Upload local file/ }).click();
          await dialog
            .getByTestId("supplement-references")
            .getByText(/^参考镜头/, { exact: false })
            .first()
            .waitFor();
          await dialog.getByTestId("supplement-model").selectOption("minimax-h3-768p");
          await dialog.getByTestId("supplement-generate").click();
          await page.getByTestId("confirm-dialog").waitFor();
          await page.screenshot({
            path: join(
              artifacts,
              `drama-supplement-confirm-${language}-${theme === "浅色" || theme === "Light" ? "light" : "dark"}.png`,
            ),
          });
          if (language === "en" && theme === "Dark") break;
          await page
            .getByRole("button", { name: /^(取消|Cancel)$/ })
            .last()
            .click();
          await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
          await dialog.getByRole("button", { name: /^(取消|Cancel)$/ }).click();
          await dialog.waitFor({ state: "detached" });
        }
      }
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByTestId("supplement-dialog").waitFor({ state: "detached" });
      const request = await until(() => {
        const dir = join(root, ".flows");
        const name = existsSync(dir) ? readdirSync(dir).find((n) => n.startsWith("request-")) : undefined;
        return name ? JSON.parse(readFileSync(join(dir, name), "utf8")) : null;
      }, "the recorded request");
      assert.equal(request.model, "minimax-h3-768p");
      assert.equal(request.unsupportedVideoReferencesConfirmed, true);
      assert.deepEqual(
        request.references.map((r) => r.kind),
        ["image"],
      );

      // A prompt changed on disk after the inspector read it is not written over.
      await page.getByTestId("skill-canvas-option-assets").click();
      await page.getByTestId("character-asset-node").getByTestId("asset-media-main").click();
      const editor = page.getByTestId("asset-prompt-editor");
      await page.waitForFunction(() =>
        document.querySelector('[data-testid="asset-prompt-editor"]')?.value.includes("白衬衫"),
      );
      await editor.fill("李雷，蓝外套。");
      const outside = readFileSync(join(root, DEFINITIONS), "utf8").replace("白衬衫", "黑风衣");
      writeFileSync(join(root, DEFINITIONS), outside);
      const conflict = page.getByTestId("confirm-dialog");
      await saveUntilAsked(page.getByTestId("asset-prompt-save"), conflict);
      assert.equal(readFileSync(join(root, DEFINITIONS), "utf8"), outside, "the outside change is kept");
      await screenshotConflict(page, join(artifacts, "drama-inspector-conflict-en"));
      await conflict.getByRole("button", { name: "Keep editing" }).click();
      await conflict.waitFor({ state: "detached" });
      assert.equal(await editor.inputValue(), "李雷，蓝外套。", "the user's text stays in the editor");
      assert.equal(readFileSync(join(root, DEFINITIONS), "utf8"), outside);
      // Edited on over the file as it is now, the user's prompt goes into it; the rest of it stays.
      await page.getByTestId("asset-prompt-save").click();
      await page.getByTestId("asset-prompt-status").filter({ hasText: "Saved" }).waitFor();
      assert.equal(
        readFileSync(join(root, DEFINITIONS), "utf8"),
        outside.replace("李雷，二十岁，黑风衣，正面半身像。", "李雷，蓝外套。"),
      );
      await page.getByTestId("account-button").click();
      await page.getByTestId("language-zh").click();
      await page.keyboard.press("Escape");
      await screenshotBothThemes(page, join(artifacts, "drama-inspector-saved-zh"));
    } catch (error) {
      // What the page showed when the flow failed, for whoever reads the failure.
      for (const open of browser.context.pages())
        await open.screenshot({ path: join(artifacts, "drama-canvas-view-failure.png") });
      throw error;
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});

async function screenshotConflict(page, prefix) {
  await page.screenshot({ path: `${prefix}.png` });
}
