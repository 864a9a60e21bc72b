// Browser flows of what lies over what in a redraw project, against the real
// headless program: the canvases' view controls and group navigator, the
// board's counts, and the layers (notification toast, pickup-shot dock,
// tooltips) that must leave the user's next control free.
import assert from "node:assert/strict";
import { mkdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  canvasAtRest,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  ONE_PIXEL_PNG,
  pressOnCanvas,
  repoRoot,
  resizeWindow,
  screenshotBothThemes,
  servePageAndMembers,
  shownText,
  signInToDesktop,
  startNative,
  switchLanguage,
  switchTheme,
  withSidebar,
} from "./harness.mjs";

const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });
const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");
const shots = artifactsDir();

/** EP01 from its files only (no source video): a unit plan of two groups, one of them with its video. */
function writeProject(root) {
  const put = (path, content) => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), typeof content === "string" ? content : JSON.stringify(content, null, 2));
  };
  put("project_config.json", { delivery: { videoAspectRatio: "9:16" } });
  put("转绘方案/全剧/asset_confirmation.json", {
    assets: [{ kind: "character", targetName: "林晓", sourceName: "阿晓", episodes: "EP01" }],
  });
  for (const path of ["目标资产/角色/图片/林晓.png", "目标资产/角色/三视图/林晓_三视图.png"]) put(path, ONE_PIXEL_PNG);
  put("目标分镜/storyboard-EP01.json", { shots: [] });
  put("视频片段/视频/EP01/GROUP01.mp4", "mp4");
  put("视频片段/分组方案/EP01 视频分组方案.json", {
    units: [
      { unit_id: "GROUP01", shots: [{ id: "EP01_SC01", duration: 3 }] },
      { unit_id: "GROUP02", shots: [{ id: "EP01_SC02", duration: 4 }] },
    ],
  });
  put("视频片段/视频提示词/EP01 视频提示词.json", {
    groups: [
      { group_id: "GROUP01", prompt: "林晓走进教室。" },
      { group_id: "GROUP02", prompt: "窗外下雨。" },
    ],
  });
  const hourAgo = new Date(Date.now() - 3_600_000);
  utimesSync(join(root, "视频片段/视频提示词/EP01 视频提示词.json"), hourAgo, hourAgo);
}

/** Whether the centre of `locator` is the element the pointer would press there (nothing lies over it). */
async function pressable(locator) {
  await locator.scrollIntoViewIfNeeded();
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && element.contains(hit);
  });
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** Screenshots in both themes, in Chinese and then in English; back to Chinese after. */
async function shootBoth(page, name) {
  await withSidebar(page);
  await screenshotBothThemes(page, join(shots, `${name}-zh`));
  await switchLanguage(page, "English");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();
  await screenshotBothThemes(page, join(shots, `${name}-en`), { light: "Light", dark: "Dark" });
  await switchLanguage(page, "中文");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "新建会话" }).waitFor();
}

describe("redraw controls and the layers over them, against the headless program", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps the next control free, gives the canvases their view controls and counts what the board shows", async () => {
    const env = { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills };
    const native = await startNative({ env });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    const page = await browser.context.newPage();
    let root = "";
    try {
      mkdirSync(shots, { recursive: true });
      const project = await native.call("project_create", { name: "转绘层次", projectType: "redraw" });
      root = project.path;
      writeProject(root);
      await page.goto(standIns.server.url);
      await signInToDesktop(page);

      // The unread notification waiting at sign-in is summed up in the bottom corner, but
      // not over the composer and its send button.
      const toast = page.getByTestId("notification-summary-toast");
      await toast.waitFor();
      const composer = page.getByTestId("chat-composer");
      await page.waitForFunction(() => {
        const shown = document.querySelector("[data-testid=notification-summary-toast]")?.getBoundingClientRect();
        const box = document.querySelector("[data-testid=chat-composer]")?.getBoundingClientRect();
        return shown && box && shown.bottom <= box.top;
      });
      assert.ok(await pressable(page.getByTestId("chat-composer-send")), "the send button is free");
      assert.ok(!overlap(await toast.boundingBox(), await composer.boundingBox()));
      assert.ok((await toast.boundingBox()).x + 356 > 1280 - 80, "the toast keeps to its corner");
      // Shots of the toast as a notification arrives, in both themes and languages.
      const notify = () =>
        fetch(new URL("dev/notifications", standIns.members.env.MIREVAK_API_BASE_URL), {
          method: "POST",
          body: JSON.stringify({ title: "渲染完成", content: "第 1 集的视频已生成。" }),
        });
      for (const [language, themes] of [
        ["中文", { light: "浅色", dark: "深色" }],
        ["English", { light: "Light", dark: "Dark" }],
      ]) {
        await switchLanguage(page, language);
        for (const [theme, label] of Object.entries(themes)) {
          await page.getByTestId("account-button").click();
          await page.getByRole("button", { name: label }).click();
          await page.keyboard.press("Escape");
          await page.mouse.move(640, 300);
          await toast.waitFor({ state: "detached" });
          await notify();
          await toast.waitFor();
          await page.waitForFunction(() => {
            const shown = document.querySelector("[data-testid=notification-summary-toast]")?.getBoundingClientRect();
            const box = document.querySelector("[data-testid=chat-composer]")?.getBoundingClientRect();
            return shown && box && shown.bottom <= box.top;
          });
          await page.screenshot({
            path: join(shots, `layers-summary-toast-${language === "中文" ? "zh" : "en"}-${theme}.png`),
          });
        }
      }
      await switchLanguage(page, "中文");

      // The account's tooltip opens upwards, inside the window.
      await page.getByTestId("account-button").hover();
      const tooltip = page.getByTestId("tooltip");
      await tooltip.waitFor();
      const tip = await tooltip.boundingBox();
      assert.ok(tip.y >= 0 && tip.y + tip.height <= 800, `the tooltip fits the window: ${JSON.stringify(tip)}`);
      await page.screenshot({ path: join(shots, "layers-account-tooltip.png") });
      await page.mouse.move(640, 300);

      // The panel actions stay where they were when a panel opens, so a second press finds the same one.
      await page.getByRole("button", { name: "在 转绘层次 中新建会话" }).click();
      const actionBoxes = async () =>
        Promise.all(
          ["files", "workbench", "canvas"].map(async (id) =>
            page.locator(`[data-testid=panel-action-${id}]:visible`).first().boundingBox(),
          ),
        );
      // A new project that waits for its execution mode opens the workbench by itself, once.
      await page.getByTestId("redraw-workspace").waitFor();
      await page.getByTestId("panel-action-workbench").click();
      await page.getByTestId("redraw-workspace").waitFor({ state: "detached" });
      const closed = await actionBoxes();
      await page.getByTestId("panel-action-workbench").click();
      await page.getByTestId("redraw-workspace").waitFor();
      const opened = await actionBoxes();
      for (const [i, box] of closed.entries()) {
        assert.ok(Math.abs(box.x - opened[i].x) <= 1 && Math.abs(box.y - opened[i].y) <= 1, "the actions stay put");
      }

      // The board counts the episode its chip shows (files only, no source video), and the
      // two groups of the unit plan, one with its video.
      const navigation = page.getByTestId("redraw-episode-navigation");
      await navigation.getByText("共 1 集 · 已完成 0 集").waitFor();
      assert.equal(await navigation.getByTestId("redraw-episode-nav-item").count(), 1);
      await navigation.getByTestId("redraw-episode-nav-item").getByText("1/2").waitFor();

      // With the canvas beside it the composer's toolbar keeps one line; a name it cuts short is whole in its tooltip.
      await page.getByTestId("panel-action-canvas").click();
      await page.getByTestId("skill-canvas-page").waitFor();
      assert.ok(
        (await page.locator(".agent-composer-toolbar").boundingBox()).height <= 32,
        "the toolbar keeps one line",
      );
      for (const id of ["composer-project-type-select", "composer-model-select"]) {
        const select = page.getByTestId(id);
        const name = (await select.locator(".agent-composer-select-value").textContent()).trim();
        // A locked select passes the pointer to what holds it, which shows the tooltip.
        const box = await select.boundingBox();
        await page.mouse.move(0, 0);
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.getByRole("tooltip").filter({ hasText: name }).waitFor();
      }
      await page.mouse.move(0, 0);
      // However wide the window beside the canvas, the model's name stays readable: the
      // paddings, gaps and the other names give way first. Looked at in both languages and themes.
      for (const [language, themes] of [
        ["中文", { light: "浅色", dark: "深色" }],
        ["English", { light: "Light", dark: "Dark" }],
      ]) {
        for (const [theme, label] of Object.entries(themes)) {
          await page.setViewportSize({ width: 1280, height: 800 });
          await withSidebar(page);
          await switchLanguage(page, language);
          await switchTheme(page, theme, label);
          for (const width of [900, 1024, 1280]) {
            await resizeWindow(page, width, 800);
            const toolbar = await page.locator(".agent-composer-toolbar").boundingBox();
            assert.ok(toolbar.height <= 32, `the toolbar keeps one line at ${width}px`);
            const model = await shownText(
              page.getByTestId("composer-model-select").locator(".agent-composer-select-value"),
            );
            assert.ok(
              model.shown >= Math.min(6, [...model.text].length),
              `at ${width}px in ${language} the model shows ${model.shown} characters of "${model.text}"`,
            );
            await page.screenshot({
              path: join(
                shots,
                `layers-composer-beside-canvas-${width}-${language === "中文" ? "zh" : "en"}-${theme}.png`,
              ),
            });
          }
        }
      }
      await page.setViewportSize({ width: 1280, height: 800 });
      await switchLanguage(page, "中文");

      // The asset canvas names the media as the model does.
      const character = page.locator('[data-testid=redraw-asset-node][data-asset-id="redraw-character:林晓"]');
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").first());
      const inspector = page.getByTestId("asset-prompt-inspector");
      await inspector.locator("figcaption").getByText("转绘主图").waitFor();
      await inspector.getByTestId("asset-prompt-inspector-close").click();
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").nth(1));
      await inspector.locator("figcaption").getByText("转绘三视图").waitFor();
      await inspector.getByTestId("asset-prompt-inspector-close").click();

      // Expand and restore.
      const expand = page.getByTestId("canvas-expand-layout");
      const panelWidth = async () => (await page.getByTestId("skill-canvas-page").boundingBox()).width;
      const narrow = await panelWidth();
      await expand.click();
      await page.locator("[data-testid=canvas-expand-layout][aria-pressed=true]").waitFor();
      assert.ok((await panelWidth()) > narrow + 100, "the expanded canvas takes more of the window");
      await expand.click();
      await page.locator("[data-testid=canvas-expand-layout][aria-pressed=false]").waitFor();

      // The episode canvas's navigator: the count, a search by prompt, and a hidden group.
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: "EP01", exact: true }).click();
      const stage = page.getByTestId("redraw-episode-canvas");
      const group = (name) => page.locator(`[data-testid=redraw-group-node][data-group="${name}"]`);
      await group("GROUP02").waitFor({ state: "attached" });
      const navigator = page.getByTestId("episode-group-navigator-button");
      await navigator.getByText("2", { exact: true }).waitFor();
      await navigator.click();
      const menu = page.getByTestId("episode-group-navigator-menu");
      await menu.getByTestId("visibility-picker-search").fill("窗外");
      assert.deepEqual(await menu.getByTestId("visibility-picker-item").allTextContents(), ["GROUP02引用的资产 0"]);
      await page.screenshot({ path: join(shots, "layers-episode-navigator-open.png") });
      await shootBoth(page, "layers-episode-navigator");
      // The press on the account menu was outside the navigator, which closed it.
      await menu.waitFor({ state: "detached" });
      await navigator.click();
      await menu.getByTestId("visibility-picker-search").fill("");
      await menu.getByTestId("visibility-picker-item").filter({ hasText: "GROUP02" }).getByRole("checkbox").uncheck();
      await navigator.getByText("1/2").waitFor();
      await group("GROUP02").waitFor({ state: "detached" });
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 400);

      // Panned far away (three drags across the stage), reset brings the
      // first group back to the middle at 50 %.
      await canvasAtRest(page.getByTestId("canvas-zoom-value"));
      const box = await stage.boundingBox();
      const grip = { x: box.x + box.width - 40, y: box.y + box.height / 2 };
      assert.ok(
        await page.evaluate(({ x, y }) => !!document.elementFromPoint(x, y)?.closest(".react-flow__pane"), grip),
        "an empty spot of the canvas to drag",
      );
      for (let i = 0; i < 3; i += 1) {
        await page.mouse.move(grip.x, grip.y);
        await page.mouse.down();
        await page.mouse.move(grip.x - 600, grip.y - 250, { steps: 8 });
        await page.mouse.up();
      }
      await page.getByTestId("canvas-zoom-in").click();
      // Whether the first group's storyboard is drawn at the stage's middle (the canvas
      // leaves nodes far out of view undrawn).
      const centred = ({ x, y }) => {
        const node = document.querySelector('[data-testid=redraw-storyboard-node][data-group="GROUP01"]');
        const r = node?.getBoundingClientRect();
        return !!r && Math.abs(r.left + r.width / 2 - x) < 24 && Math.abs(r.top + r.height / 2 - y) < 24;
      };
      const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      await canvasAtRest(page.getByTestId("canvas-zoom-value"));
      assert.equal(await page.evaluate(centred, middle), false, "the view left the first group");
      await page.getByTestId("canvas-reset-layout").click();
      await page.getByTestId("canvas-zoom-value").getByText("50%").waitFor();
      await page.waitForFunction(centred, middle);

      // A pickup shot runs (held by the script) while the group video's prompt is edited:
      // the task dock keeps clear of the inspector's Save and Regenerate.
      mkdirSync(join(root, ".flows"), { recursive: true });
      writeFileSync(join(root, ".flows", "hold"), "");
      const shot = group("GROUP01").getByRole("checkbox", { name: /^EP01_SC01/ });
      await canvasAtRest(shot);
      await shot.check();
      await pressOnCanvas(group("GROUP01").getByTestId("supplement-open"));
      const dialog = page.getByTestId("supplement-dialog");
      await dialog.getByTestId("supplement-generate").click();
      await page.getByTestId("supplement-task").filter({ hasText: /T-/ }).waitFor();
      await pressOnCanvas(group("GROUP01").getByTestId("redraw-group-video"));
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      const dock = page.getByTestId("supplement-task-dock");
      await page.waitForFunction(() => {
        const a = document.querySelector("[data-testid=supplement-task-dock]")?.getBoundingClientRect();
        const b = document.querySelector("[data-testid=asset-prompt-inspector]")?.getBoundingClientRect();
        return a && b && (a.right <= b.left || a.bottom <= b.top);
      });
      for (const id of ["asset-prompt-save", "asset-regenerate"]) {
        assert.ok(await pressable(inspector.getByTestId(id)), `${id} is free beside the dock`);
      }
      assert.ok(!overlap(await dock.boundingBox(), await inspector.boundingBox()));
      await shootBoth(page, "layers-dock-beside-inspector");
    } catch (error) {
      await page.screenshot({ path: join(shots, "layers-flow-failure.png") }).catch(() => undefined);
      throw error;
    } finally {
      if (root) rmSync(join(root, ".flows", "hold"), { force: true });
      await browser.close();
      await native.stop();
    }
  });
});
