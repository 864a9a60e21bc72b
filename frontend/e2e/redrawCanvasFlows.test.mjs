// Browser flows of the redraw canvases and pickup shots against the real
// headless program, with stand-in workflow scripts that record what they
// were sent (tests/fixtures/skills/redraw-canvas-flows).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  utimesSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  canvasAtRest,
  deliver,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  panToCentre,
  pastStartup,
  repoRoot,
  screenshotBothThemes,
  serveAdmittedAssets,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  until,
  dragBetween,
  pressOnCanvas,
  zoomCanvasOutTo,
  ONE_PIXEL_PNG,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip();
const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");
const shots = artifactsDir();

const PNG = ONE_PIXEL_PNG;

function writeProject(root) {
  const put = (path, content) => writeProjectFile(root, path, content);
  put("project_config.json", { delivery: { videoAspectRatio: "9:16" }, style: "水墨" });
  put("转绘方案/全剧/asset_confirmation.json", {
    assets: [
      {
        kind: "character",
        targetName: "林晓",
        sourceName: "阿晓",
        episodes: "EP01",
        segments: "SEG1,SEG2,SEG3,SEG4,SEG5",
      },
      { kind: "scene", targetName: "教室", sourceName: "旧教室" },
    ],
  });
  for (const path of ["目标资产/角色/图片/林晓.png", "目标资产/场景/图片/教室.png", "视频片段/故事板/EP01/GROUP01.png"])
    put(path, PNG);
  put("视频片段/视频/EP01/GROUP01.mp4", "mp4");
  put("合成/EP01/EP01.mp4", "mp4");
  put("视频片段/分组方案/EP01 视频分组方案.json", {
    units: [
      {
        unit_id: "GROUP01",
        shots: [
          { id: "EP01_SC01", duration: 3 },
          { id: "EP01_SC02", duration: 2 },
        ],
      },
      { unit_id: "GROUP02", shots: [{ id: "EP01_SC03", duration: 4 }] },
    ],
  });
  put("视频片段/视频提示词/EP01 视频提示词.json", {
    groups: [
      { group_id: "GROUP01", prompt: "林晓走进教室。", reference_asset_infos: [] },
      { group_id: "GROUP02", prompt: "窗外下雨。", reference_asset_infos: [] },
    ],
  });
  // The video prompt and GROUP01's video predate the scene image, which came after them.
  const hourAgo = new Date(Date.now() - 3_600_000);
  for (const path of ["视频片段/视频提示词/EP01 视频提示词.json", "视频片段/视频/EP01/GROUP01.mp4"])
    utimesSync(join(root, path), hourAgo, hourAgo);
  utimesSync(join(root, "目标资产/角色/图片/林晓.png"), hourAgo, hourAgo);
  put(".mirevak/redraw/group_storyboards.json", {
    groups: {
      "EP01/GROUP01": { currentPath: "视频片段/故事板/EP01/GROUP01.png", usedForVideo: false, model: "img-1" },
    },
  });
}

const actionsOf = (root) => {
  const file = join(root, ".flows", "canvas-actions.jsonl");
  return existsSync(file)
    ? readFileSync(file, "utf8")
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line))
    : [];
};

/**
 * Shows the canvas panel of a project that waits for its execution mode. The
 * redraw workspace opens its workbench on its own once it has read that
 * status (and again when it holds a send back), taking the place of a canvas
 * opened before: the canvas is pressed once that has happened.
 */
async function showCanvasOverWorkbench(page) {
  await page.locator("[data-testid=panel-action-workbench][aria-pressed=true]").waitFor();
  await page.getByTestId("panel-action-canvas").click();
  await page.locator("[data-testid=panel-action-canvas][aria-pressed=true]").waitFor();
  await page.getByTestId("skill-canvas-page").waitFor();
}

/** Both themes in Chinese, then in English, with the sidebar shown for its menu; back to Chinese after. */
async function showSidebar(page) {
  const expand = page.getByRole("button", { name: /展开侧边栏|Expand sidebar/ });
  if (await expand.isVisible()) await expand.click();
}

async function shootBoth(page, prefix) {
  await showSidebar(page);
  await screenshotBothThemes(page, `${prefix}-zh`);
  await page.getByTestId("account-button").click();
  await page.getByTestId("language-en").click();
  await page.keyboard.press("Escape");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();
  await screenshotBothThemes(page, `${prefix}-en`, { light: "Light", dark: "Dark" });
  await page.getByTestId("account-button").click();
  await page.getByTestId("language-zh").click();
  await page.keyboard.press("Escape");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "新建会话" }).waitFor();
}

describe("redraw canvases and pickup shots against the headless program", { skip }, () => {
  const standIns = servePageAndMembers();

  it("runs every canvas action, rewrites a group's prompt and follows a pickup shot across a restart", async () => {
    const files = mkdtempSync(join(tmpdir(), "mv-picks-"));
    const picked = { image: join(files, "新主图.png"), audio: join(files, "林晓.wav") };
    writeFileSync(picked.image, PNG);
    writeFileSync(picked.audio, "RIFF");
    let pickNext = picked.image;

    const env = { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills };
    let native = await startNative({ env });
    const browser = await launchBrowser();
    const assets = await serveAdmittedAssets();
    // Native file pickers are answered here, as the user would choose.
    await installRelayTransport(browser.context, (request, page) => {
      if (request.cmd === "pick_native_file") return void deliver(page, { id: request.id, ok: pickNext });
      if (request.cmd === "project_allow_asset_file") assets.allow(request.args.path);
      native.relay(request, page);
    });
    await assets.pointPageAt(browser.context);
    const page = await browser.context.newPage();
    const traced = [];
    page.on("console", (message) => {
      if (message.text().startsWith("[redraw-canvas-event]")) traced.push(message.text());
    });
    let root = "";
    const openCanvas = async (name) => {
      await page.getByRole("button", { name: `在 ${name} 中新建会话` }).click();
      await showCanvasOverWorkbench(page);
    };
    try {
      const project = await native.call("project_create", { name: "转绘画布", projectType: "redraw" });
      root = project.path;
      writeProject(root);
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await openCanvas("转绘画布");

      // The asset canvas: sections and the character's corrections.
      const canvas = page.getByTestId("redraw-asset-canvas");
      await canvas.waitFor();
      const character = page.locator('[data-testid=redraw-asset-node][data-asset-id="redraw-character:林晓"]');
      await character.waitFor();
      await page.getByTestId("redraw-navigator-characters").getByText("1/1").waitFor();
      mkdirSync(shots, { recursive: true });
      await shootBoth(page, join(shots, "redraw-asset-canvas"));

      // The main image's prompt is found nowhere: saving creates the
      // character's stand-alone prompt file beside the character pictures.
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").first());
      const inspector = page.getByTestId("asset-prompt-inspector");
      const editor = inspector.getByTestId("asset-prompt-editor");
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      await editor.fill("林晓，正面站立，白衬衫。\n");
      await inspector.getByTestId("asset-prompt-save").click();
      await inspector.getByTestId("asset-prompt-status").filter({ hasText: "已保存" }).waitFor();
      assert.deepEqual(
        readFileSync(join(root, "目标资产/角色/林晓_主图生图提示词.txt")),
        Buffer.from("林晓，正面站立，白衬衫。\n", "utf8"),
      );
      await shootBoth(page, join(shots, "redraw-asset-inspector"));
      await inspector.getByTestId("asset-prompt-inspector-close").click();

      await pressOnCanvas(character.getByTestId("redraw-rename"));
      await character.getByTestId("redraw-rename-input").fill("林夏");
      await character.getByTestId("redraw-rename-input").press("Enter");
      await page.getByTestId("redraw-rename-status").getByText("扫描了 12 个项目文件，更新了 3 个文件").waitFor();
      await page.getByTestId("redraw-rename-status").getByRole("button").click();
      const names = traced.map((line) => line.split(" ")[1]);
      assert.deepEqual(
        names.filter((name) => name.startsWith("target.rename.")),
        ["target.rename.button-click", "target.rename.start", "target.rename.submit"],
      );
      assert.ok(names.includes("interactive.stop-propagation"));

      await pressOnCanvas(character.getByTestId("redraw-voice-badge"));
      await until(() => actionsOf(root).length >= 2, "the fixed-voice action");
      await pressOnCanvas(character.getByTestId("redraw-replace-image"));
      await until(() => actionsOf(root).length >= 3, "the main image action");
      await pressOnCanvas(character.getByTestId("redraw-replace-turnaround"));
      await until(() => actionsOf(root).length >= 4, "the 3-view action");
      pickNext = picked.audio;
      await pressOnCanvas(character.getByTestId("redraw-replace-audio"));
      await until(() => actionsOf(root).length >= 5, "the audio action");
      pickNext = picked.image;
      const scene = page.locator('[data-testid=redraw-asset-node][data-asset-id="redraw-scene:教室"]');
      const sceneUpload = scene.getByRole("button", { name: "上传场景图片" });
      // The view opens on the characters; the scenes lie below them.
      await panToCentre(sceneUpload);
      await pressOnCanvas(sceneUpload);
      await until(() => actionsOf(root).length >= 6, "the scene image action");

      const sent = actionsOf(root).map(({ action, input }) => [action, input.payload ?? input]);
      const byAction = Object.fromEntries(sent);
      assert.deepEqual(
        sent.map(([action]) => action),
        [
          "rename-character",
          "set-character-fixed-voice",
          "replace-character-image",
          "replace-character-turnaround",
          "replace-character-audio",
          "replace-asset-image",
        ],
      );
      assert.deepEqual(Object.keys(byAction["rename-character"]), [
        "assetId",
        "currentAssetPath",
        "sourceName",
        "targetName",
        "newTargetName",
        "previousTargetName",
      ]);
      assert.equal(byAction["rename-character"].newTargetName, "林夏");
      assert.equal(byAction["rename-character"].sourceName, "阿晓");
      assert.deepEqual(
        [
          byAction["set-character-fixed-voice"].previousFixedVoiceRequired,
          byAction["set-character-fixed-voice"].fixedVoiceRequired,
        ],
        [true, false],
      );
      assert.equal(byAction["set-character-fixed-voice"].segmentCount, 5);
      assert.equal(byAction["replace-character-image"].selectedPath, picked.image);
      assert.equal(byAction["replace-character-audio"].selectedPath, picked.audio);
      assert.equal(byAction["replace-asset-image"].assetKind, "scene");

      // The episode canvas: storyboard references, the video toggle, restore, and a drop on a group.
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: "EP01", exact: true }).click();
      await page.getByTestId("redraw-episode-canvas").waitFor();
      // Far enough out that the reference and group columns are both in view.
      await zoomCanvasOutTo(page, "10%");
      const reference = page.locator('[data-testid=redraw-episode-reference][data-reference-name="林晓"]').first();
      const group = page.locator('[data-testid=redraw-group-node][data-group="GROUP01"]');
      const storyboard = page.locator('[data-testid=redraw-storyboard-node][data-group="GROUP01"]');
      await group.waitFor();
      // The scene image came after the prompt: it stands apart, the character does not.
      await page
        .locator('[data-testid=redraw-episode-reference][data-reference-name="教室"]')
        .getByTestId("redraw-reference-newer")
        .waitFor();
      assert.equal(await reference.getByTestId("redraw-reference-newer").count(), 0);
      await page.getByTestId("redraw-episode-region-label").getByText("视频提示词之后新增的资产").waitFor();
      await page.getByTestId("redraw-final-video").getByText("合成完成").waitFor();
      await dragBetween(page, reference.locator(".react-flow__handle"), storyboard.locator(".react-flow__handle"));
      await until(() => actionsOf(root).length >= 7, "the storyboard references action");
      await pressOnCanvas(storyboard.getByTestId("redraw-storyboard-video-toggle"));
      await until(() => actionsOf(root).length >= 8, "the video reference action");
      await page.getByTestId("redraw-restore-references").click();
      await page.getByTestId("confirm-dialog-confirm").click();
      await until(() => actionsOf(root).length >= 9, "the restore action");
      const episodeActions = actionsOf(root)
        .slice(6)
        .map(({ action, input }) => [action, input.payload ?? input]);
      assert.deepEqual(episodeActions, [
        [
          "set-group-storyboard-references",
          {
            episode: "EP01",
            group: "GROUP01",
            references: [episodeActions[0][1].references[0]],
          },
        ],
        ["set-group-storyboard-video-reference", { episode: "EP01", group: "GROUP01", usedForVideo: true }],
        ["restore-group-video-references", { episode: "EP01" }],
      ]);
      assert.equal(episodeActions[0][1].references[0].path, "目标资产/角色/图片/林晓.png");

      // The storyboard's inspector saves its prompt and switches its use through the script.
      await pressOnCanvas(storyboard);
      const boardInspector = page.getByTestId("asset-prompt-inspector");
      await boardInspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      await boardInspector.getByTestId("asset-prompt-editor").fill("四格分镜，雨夜。");
      await boardInspector.getByTestId("asset-prompt-save").click();
      await until(() => actionsOf(root).length >= 10, "the storyboard prompt action");
      await boardInspector.getByTestId("asset-storyboard-used-for-video").click();
      await until(() => actionsOf(root).length >= 11, "the inspector's video reference action");
      assert.deepEqual(
        actionsOf(root)
          .slice(9)
          .map(({ action, input }) => [action, input.payload ?? input]),
        [
          ["set-group-storyboard-prompt", { episode: "EP01", group: "GROUP01", prompt: "四格分镜，雨夜。" }],
          ["set-group-storyboard-video-reference", { episode: "EP01", group: "GROUP01", usedForVideo: false }],
        ],
      );
      await boardInspector.locator("[data-testid=asset-storyboard-used-for-video]:not(:checked)").waitFor();
      // The stored prompt comes back with the next listing.
      await page.waitForFunction(
        () => document.querySelector("[data-testid=asset-prompt-editor]")?.value === "四格分镜，雨夜。",
      );
      await shootBoth(page, join(shots, "redraw-storyboard-inspector"));
      await boardInspector.getByTestId("asset-prompt-inspector-close").click();

      const promptsFile = join(root, "视频片段/视频提示词/EP01 视频提示词.json");
      await dragBetween(page, reference.locator(".react-flow__handle"), group.locator(".react-flow__handle-left"));
      const rewritten = await until(() => {
        const groups = JSON.parse(readFileSync(promptsFile, "utf8")).groups;
        return groups[0].reference_asset_infos.length ? groups[0] : null;
      }, "the video prompt rewrite");
      assert.match(rewritten.prompt, /^参考信息说明：.*林晓/);
      assert.match(rewritten.prompt, /林晓走进教室。$/);
      await group.getByTestId("redraw-group-prompt").getByText("参考信息说明").waitFor();
      await page.getByTestId("canvas-zoom-value").click();
      await shootBoth(page, join(shots, "redraw-episode-canvas"));

      // A group's video opens in the inspector with the group's prompt.
      await pressOnCanvas(group.getByTestId("redraw-group-video"));
      const videoInspector = page.getByTestId("asset-prompt-inspector");
      await videoInspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      assert.match(await videoInspector.getByTestId("asset-prompt-editor").inputValue(), /林晓走进教室。$/);
      await videoInspector.getByTestId("asset-prompt-inspector-close").click();

      // GROUP02 has no storyboard yet: asking for one hands the agent its instruction, which
      // waits in the composer with the gate's hint while the project has no execution mode.
      await pressOnCanvas(
        page
          .locator('[data-testid=redraw-storyboard-node][data-group="GROUP02"]')
          .getByRole("button", { name: "生成故事板" }),
      );
      await page.getByText("请先在右侧工作台选择并应用转绘执行模式。").waitFor();
      assert.match(await page.getByTestId("chat-composer-input").inputValue(), /为 EP01\/GROUP02 生成 Group 故事板/);
      assert.deepEqual(await native.call("project_list_conversations", { projectId: project.id }), []);
      await showCanvasOverWorkbench(page);
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: "EP01", exact: true }).click();
      await group.waitFor();

      // A pickup shot for GROUP01, held by the script while the program restarts.
      mkdirSync(join(root, ".flows"), { recursive: true });
      writeFileSync(join(root, ".flows", "hold"), "");
      const secondShot = group.getByRole("checkbox", { name: /^EP01_SC02/ });
      await canvasAtRest(secondShot);
      await secondShot.check();
      await pressOnCanvas(group.getByTestId("supplement-open"));
      const dialog = page.getByTestId("supplement-dialog");
      await dialog.waitFor();
      assert.equal(await dialog.getByTestId("supplement-output").textContent(), "补镜头/EP01/GROUP01_补镜头01.mp4");
      // The group's references come with the draft; one goes and comes back through the picker.
      await dialog.getByRole("button", { name: "移除参考" }).first().click();
      await page.getByTestId("supplement-reference-counts").getByText("图片 1/9").waitFor();
      await page.getByRole("button", { name: "添加项目资产" }).click();
      await page.getByTestId("supplement-asset-picker").getByRole("checkbox", { disabled: false }).first().check();
      await page.getByRole("button", { name: /添加所选/ }).click();
      await page.getByTestId("supplement-reference-counts").getByText("图片 2/9").waitFor();
      await page.screenshot({ path: join(shots, "redraw-supplement-dialog-zh.png") });
      await dialog.getByTestId("supplement-generate").click();
      const task = page.getByTestId("supplement-task");
      await task.filter({ hasText: /T-/ }).waitFor();
      await page.screenshot({ path: join(shots, "redraw-supplement-dock-zh.png") });
      const [requestFile] = await until(() => recordedRequests(root), "the recorded request");
      const request = JSON.parse(readFileSync(requestFile, "utf8"));
      assert.equal(request.workflow, "redraw");
      assert.equal(request.durationSeconds, 5);
      assert.equal(request.aspectRatio, "9:16");
      assert.deepEqual(request.sourceShotIds, ["EP01_SC01", "EP01_SC02"]);
      assert.deepEqual(request.sourceShotOrdinals, [1, 2]);

      // The group's pickup box shows the task with its model's name.
      assert.equal(request.model, "sd2.0-720p");
      await zoomCanvasOutTo(page, "10%");
      await page
        .getByTestId("redraw-pickups-node")
        .getByTestId("supplement-card-model")
        .getByText("Seedance 2.0", { exact: true })
        .waitFor();

      // A wait in flight keeps the program from ending on its own; it is
      // killed after the harness's limit, as a crash mid-task would end it.
      await native.stop({ keepHome: true }).catch(() => undefined);
      native = await startNative({ env, home: native.home });
      await page.reload();
      await pastStartup(page, page.getByTestId("project-row").first());
      await showSidebar(page);
      await page.getByRole("button", { name: "在 转绘画布 中新建会话" }).click();
      await page.getByTestId("supplement-task").filter({ hasText: /T-/ }).waitFor();
      await showCanvasOverWorkbench(page);
      await page.getByTestId("skill-canvas-navigation").getByRole("button", { name: "EP01", exact: true }).click();

      // A second pickup shot is being set up when the agent confirms a video
      // model; the finished task's refresh brings it to the open dialog.
      // GROUP01 is the first group: the layout reset centres the view on it.
      await page.getByTestId("canvas-reset-layout").click();
      const model = dialog.getByTestId("supplement-model");
      await pressOnCanvas(group.getByTestId("supplement-open"));
      assert.equal(await model.inputValue(), "sd2.0-720p");
      const config = JSON.parse(readFileSync(join(root, "project_config.json"), "utf8"));
      const confirmed = "kling-3.0-omni-720p";
      const confirmation = { confirmed: true, source: "user", model: confirmed, catalog_fingerprint: "c1" };
      writeFileSync(
        join(root, "project_config.json"),
        JSON.stringify({
          ...config,
          video_model: confirmed,
          video_model_confirmation: { ...confirmation, unit_credits: 250, price_unit: "per_second" },
        }),
      );

      // The script finishes with a clip that really plays.
      execFileSync("ffmpeg", [
        ...["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "4"],
        ...["-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", join(root, ".flows", "clip.mp4")],
      ]);
      rmSync(join(root, ".flows", "hold"));
      await page.getByText("补镜头已生成：补镜头/EP01/GROUP01_补镜头01.mp4").waitFor({ timeout: 60_000 });
      assert.equal(existsSync(join(root, "补镜头/EP01/GROUP01_补镜头01.mp4")), true);
      await page.getByTestId("supplement-task-dock").waitFor({ state: "detached" });
      await page.waitForFunction(
        (wanted) => document.querySelector("[data-testid=supplement-model]")?.value === wanted,
        confirmed,
      );
      await dialog.getByRole("button", { name: "取消" }).click();
      await dialog.waitFor({ state: "detached" });

      // The finished pickup shot in the group's box opens the player, and the clip plays.
      // Choosing the group brings it, and its pickup box beside it, into view.
      // GROUP01 is the first group: the layout reset centres the view on it.
      await page.getByTestId("canvas-reset-layout").click();
      await pressOnCanvas(page.getByTestId("redraw-pickups-node").getByRole("button", { name: "播放补镜头 01" }));
      const player = page.getByTestId("episode-supplement-player");
      await player.getByText("GROUP01 · 补镜头 01").waitFor();
      // Played until it has moved on, not for a fixed time: a busy machine
      // may decode the first second late.
      const played = await player.locator("video").evaluate(async (video) => {
        video.muted = true;
        await video.play();
        const start = video.currentTime;
        const end = Date.now() + 30_000;
        while (video.currentTime <= start + 0.3 && Date.now() < end) {
          await new Promise((done) => {
            video.addEventListener("timeupdate", done, { once: true });
            setTimeout(done, 250);
          });
        }
        return { start, now: video.currentTime };
      });
      assert.ok(played.now > played.start + 0.3, `the clip plays: ${JSON.stringify(played)}`);
      await shootBoth(page, join(shots, "redraw-supplement-player"));
      await player.getByRole("button", { name: "关闭" }).click();
      await player.waitFor({ state: "detached" });
    } catch (error) {
      await page.screenshot({ path: join(shots, "redraw-canvas-flow-failure.png") });
      throw error;
    } finally {
      if (root) rmSync(join(root, ".flows", "hold"), { force: true });
      await browser.close();
      await native.stop();
      await assets.close();
      rmSync(files, { recursive: true, force: true });
    }
  });
});

function recordedRequests(root) {
  const dir = join(root, ".flows");
  const names = readdirSync(dir).filter((name) => name.startsWith("request-"));
  return names.length ? names.map((name) => join(dir, name)) : null;
}
