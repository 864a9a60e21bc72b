// A redraw project whose documents are there but cannot be read, against the
// real headless program: the board, the canvas and the prompt inspector name
// each such document by its place in the project with the reason, in the
// page's language, never as missing; and a save over one is refused with
// that reason and writes nothing.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  launchBrowser,
  nativeFlowSkip,
  pressOnCanvas,
  repoRoot,
  screenshotBothThemes,
  relayWithAdmittedAssets,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  withSidebar,
  ONE_PIXEL_PNG,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip();
const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");

const CONFIG = "project_config.json";
const PLAN = "视频片段/分组方案/EP01 视频分组方案.json";
const PROMPT = "目标资产/角色/林晓_主图生图提示词.txt";
const NOT_UTF8 = Buffer.concat([Buffer.from("林晓，"), Buffer.from([0xff, 0xfe]), Buffer.from("白衬衫\n")]);
// Valid JSON, one MiB over the document limit.
const OVERSIZED = `${JSON.stringify({ redraw_style_prompt: "水彩", notes: "a".repeat(33 * 1024 * 1024) })}\n`;

const REASONS = {
  zh: { tooLarge: "项目文档超过 32 MiB，无法读取", notUtf8: "文件不是 UTF-8 文本", says: "无法读取：" },
  en: {
    tooLarge: "The project document is larger than 32 MiB and cannot be read",
    notUtf8: "The file is not UTF-8 text",
    says: "could not be read:",
  },
};

function writeProject(root) {
  const put = (path, content) => writeProjectFile(root, path, content);
  put(CONFIG, OVERSIZED);
  put(
    PLAN,
    Buffer.concat([
      Buffer.from('{"units": [{"unit_id": "GROUP01", "note": "'),
      Buffer.from([0xff]),
      Buffer.from('"}]}'),
    ]),
  );
  put(PROMPT, NOT_UTF8);
  put("转绘方案/全剧/asset_confirmation.json", {
    assets: [{ kind: "character", targetName: "林晓", sourceName: "阿晓", episodes: "EP01" }],
  });
  put("目标资产/角色/图片/林晓.png", ONE_PIXEL_PNG);
  put("原视频/EP01.mp4", "mp4");
  put("目标分镜/storyboard-EP01.json", { scenes: [] });
  put("视频片段/视频/EP01/GROUP01.mp4", "mp4");
}

/** The notices of `where` that name `path` refused for `reason`, as the page's language says it. */
function refusal(where, language, path, reason) {
  return where
    .getByTestId("document-refused")
    .filter({ hasText: `${path}` })
    .filter({ hasText: REASONS[language].says })
    .filter({ hasText: REASONS[language][reason] });
}

async function useLanguage(page, language) {
  await withSidebar(page);
  await page.getByTestId("account-button").click();
  await page.getByTestId(`language-${language}`).click();
  await page.keyboard.press("Escape");
  await page
    .getByTestId("sidebar-new-chat")
    .filter({ hasText: language === "en" ? "New chat" : "新建会话" })
    .waitFor();
}

/** Both themes, with the sidebar shown for its menu (a wide canvas folds it away). */
async function shoot(page, name, language) {
  await withSidebar(page);
  await screenshotBothThemes(page, name, language === "en" ? { light: "Light", dark: "Dark" } : undefined);
}

describe("a redraw project's documents that cannot be read", { skip }, () => {
  const standIns = servePageAndMembers();

  it("are named with their reason on the board, above the canvas and in the inspector, and never written over", async () => {
    const shots = join(artifactsDir(), "redraw-documents");
    mkdirSync(shots, { recursive: true });
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    const assets = await relayWithAdmittedAssets(browser.context, native);
    try {
      const project = await native.call("project_create", { name: "转绘文档", projectType: "redraw" });
      const root = project.path;
      writeProject(root);
      const unchanged = () => {
        assert.equal(statSync(join(root, CONFIG)).size, Buffer.byteLength(OVERSIZED));
        assert.deepEqual(readFileSync(join(root, PROMPT)), NOT_UTF8);
      };
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await page.getByRole("button", { name: "在 转绘文档 中新建会话" }).click();

      const board = page.getByTestId("redraw-workspace");
      for (const language of ["zh", "en"]) {
        if (language === "en") await useLanguage(page, "en");
        // The board reads the settings and the group plans: each refusal is said there.
        await refusal(board, language, CONFIG, "tooLarge").waitFor();
        await refusal(board, language, PLAN, "notUtf8").waitFor();
        for (const notice of await board.getByTestId("document-refused").all()) {
          const said = (await notice.innerText()).replace(PLAN, "");
          assert.doesNotMatch(said, language === "en" ? /[\u4e00-\u9fff]/ : /could not|UTF-8 text/);
          assert.ok(!said.includes(root), "no absolute path");
        }
        // A setting saved over the refused file is refused with its reason, said under the control
        // (which stays, unlike the notice that says it too); the file stays.
        await page.getByTestId("redraw-aspect-16:9").click();
        const under = page.getByTestId("redraw-aspect-error").filter({ hasText: REASONS[language].tooLarge });
        await under.waitFor();
        const said = await under.innerText();
        assert.ok(said.includes(CONFIG) && !said.includes(root), "the file by its place in the project");
        if (language === "en") assert.doesNotMatch(said, /[\u4e00-\u9fff]/);
        unchanged();
        await board.getByTestId("redraw-board-scroller").evaluate((scroller) => scroller.scrollTo(0, 0));
        await shoot(page, join(shots, `board-${language}`), language);
      }

      // The canvas reads the settings and the plan too, and says so above its view.
      await page.getByTestId("panel-action-canvas").click();
      await page.getByTestId("skill-canvas-page").waitFor();
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: "EP01", exact: true }).click();
      await page.getByTestId("redraw-episode-canvas").waitFor();
      const canvas = page.getByTestId("skill-canvas-page");
      for (const language of ["en", "zh"]) {
        if (language === "zh") await useLanguage(page, "zh");
        await refusal(canvas, language, CONFIG, "tooLarge").waitFor();
        await refusal(canvas, language, PLAN, "notUtf8").waitFor();
        await shoot(page, join(shots, `episode-canvas-${language}`), language);
      }

      // The character's prompt file is there but not text: the inspector says so, and a save writes nothing.
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: /资产/ }).first().click();
      const character = page.locator('[data-testid=redraw-asset-node][data-asset-id="redraw-character:林晓"]');
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").first());
      const inspector = page.getByTestId("asset-prompt-inspector");
      for (const language of ["zh", "en"]) {
        if (language === "en") await useLanguage(page, "en");
        await refusal(inspector, language, PROMPT, "notUtf8").waitFor();
        await inspector.locator("[data-testid=asset-prompt-editor]:enabled").fill(`林晓，正面站立 ${language}`);
        await inspector.getByTestId("asset-prompt-save").click();
        await inspector
          .getByTestId("asset-prompt-error")
          .filter({ hasText: PROMPT })
          .filter({ hasText: REASONS[language].notUtf8 })
          .waitFor();
        unchanged();
        await shoot(page, join(shots, `inspector-${language}`), language);
      }
    } finally {
      await browser.close();
      await native.stop();
      await assets.close();
    }
  });
});
