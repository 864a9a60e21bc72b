// A redraw project of the English folder layout against the real headless
// program, made through the page as a user makes it, with the stand-in
// workflow scripts of tests/fixtures/skills/redraw-canvas-flows: the agent's
// configuration survives the page's saves, every way to the agent waits for
// the execution mode, the board's refresh reaches the canvas, the characters
// are named by their own names, a reference comes off a group again and the
// rename result stays until the user closes it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  canvasAtRest,
  launchBrowser,
  nativeFlowSkip,
  repoRoot,
  screenshotBothThemes,
  relayWithAdmittedAssets,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  until,
  dragBetween,
  panToCentre,
  pressOnCanvas,
  zoomCanvasOutTo,
  ONE_PIXEL_PNG,
  writeProjectFile,
} from "./harness.mjs";

const skip = nativeFlowSkip();
const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");
const shots = artifactsDir();

const PNG = ONE_PIXEL_PNG;

// The agent's configuration, written compactly and after the board last listed the project.
const AGENT_CONFIG = {
  schemaVersion: 1,
  workflow: "redraw",
  video_model: "sd2.0-720p",
  video_model_confirmation: { confirmed: true, source: "user", model: "sd2.0-720p", catalog_fingerprint: "c1" },
  agent_notes: ["keep me"],
};

function writeProduction(root) {
  const put = (path, content) => writeProjectFile(root, path, content);
  for (const path of [
    "target-assets/characters/images/Lin.png",
    "target-assets/characters/turnarounds/Lin.png",
    "target-assets/characters/images/Zhou.png",
    "target-assets/scenes/images/Harbour.png",
  ])
    put(path, PNG);
  put("video-analysis/results/source-assets/source-characters.json", {
    characters: [{ sourceName: "A Xiao", targetName: "Lin", evidenceTimestamps: ["0:12", "1:40"] }],
  });
  put("转绘方案/全剧/asset_registry.json", {
    assets: [{ kind: "scene", name: "Harbour", evidence: "Night pier, first seen in the opening shot" }],
  });
  put("source-videos/EP01.mp4", "mp4");
  put("target-storyboards/storyboard-EP01.json", { scenes: [] });
  put("video-clips/grouping-plans/EP01-grouping-plan.json", {
    units: [{ unit_id: "GROUP01", shots: [{ id: "EP01_SC01", duration: 3 }] }],
  });
  put("video-clips/video-prompts/EP01-video-prompts.json", {
    groups: [{ group_id: "GROUP01", prompt: "Lin walks onto the pier.", reference_asset_infos: [] }],
  });
  put("video-clips/videos/EP01/GROUP01.mp4", "mp4");
  put(".mirevak/redraw/group_storyboards.json", { groups: { "EP01/GROUP01": { usedForVideo: false } } });
}

/** Screenshots in both themes, in English and then in Chinese; English again after. */
async function shootAll(page, prefix) {
  // A wide canvas folds the sidebar away; the account menu lives there.
  const expand = page.getByRole("button", { name: /Expand sidebar|展开侧边栏/ });
  if (await expand.isVisible()) await expand.click();
  await screenshotBothThemes(page, join(shots, `${prefix}-en`), { light: "Light", dark: "Dark" });
  await page.getByTestId("account-button").click();
  await page.getByTestId("language-zh").click();
  await page.keyboard.press("Escape");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "新建会话" }).waitFor();
  await screenshotBothThemes(page, join(shots, `${prefix}-zh`));
  await page.getByTestId("account-button").click();
  await page.getByTestId("language-en").click();
  await page.keyboard.press("Escape");
  await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();
}

describe("an English-layout redraw project against the headless program", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps the agent's settings, gates the canvas, follows refreshes and names characters", async () => {
    mkdirSync(shots, { recursive: true });
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    const assets = await relayWithAdmittedAssets(browser.context, native);
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await switchLanguage(page, "English");
      await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();

      // A redraw project made in the create dialog while the page speaks English.
      await page
        .getByTestId("project-type-picker")
        .getByRole("tab", { name: /Restyle/ })
        .click();
      await page.getByTestId("sidebar-new-project").click();
      await page.locator('input[name="projectName"]').fill("Pier redraw");
      await page.getByTestId("create-project-confirm").click();
      await page.getByTestId("project-row").filter({ hasText: "Pier redraw" }).waitFor();
      const project = (await native.call("project_list")).find((p) => p.name === "Pier redraw");
      const root = project.path;
      const inProject = (path) => join(root, path);
      const modeControl = page.getByTestId("redraw-execution-mode");
      await modeControl.and(page.locator('[data-status="selection_required"]')).waitFor();
      await until(() => existsSync(inProject("target-assets")), "the English folders");

      // The canvas has nothing to show yet.
      await page.getByTestId("panel-action-canvas").click();
      await page.getByTestId("skill-canvas-empty-state").waitFor();
      await page.getByTestId("panel-action-workbench").click();

      // The agent's files arrive; one refresh of the board brings them, to the canvas too.
      writeProduction(root);
      await page.getByTestId("redraw-refresh").click();
      await page.getByTestId("redraw-episode-card").first().waitFor();
      await page.getByTestId("panel-action-canvas").click();
      await page.getByTestId("redraw-asset-canvas").waitFor({ timeout: 5_000 });
      await page.getByTestId("panel-action-workbench").click();

      // The agent writes its configuration after that listing; an aspect change edits it.
      writeFileSync(inProject("project_config.json"), JSON.stringify(AGENT_CONFIG));
      await page.getByTestId("redraw-aspect-16:9").click();
      await page.getByText("Project aspect updated to 16:9").waitFor();
      const afterAspect = readFileSync(inProject("project_config.json"), "utf8");
      const stored = JSON.parse(afterAspect);
      assert.deepEqual(
        Object.keys(stored),
        [...Object.keys(AGENT_CONFIG), "video_resolution", "image_resolution"],
        "the agent's members stay in place",
      );
      assert.deepEqual(stored.video_model_confirmation, AGENT_CONFIG.video_model_confirmation);
      assert.equal(afterAspect, `${JSON.stringify(stored, null, 2)}\n`, "two-space JSON with a final line feed");
      await shootAll(page, "redraw-en-layout-workbench");

      // The canvas knows the new episode at once, and the characters by name.
      await page.getByTestId("panel-action-canvas").click();
      await page.getByTestId("skill-canvas-page").waitFor();
      await page.getByTestId("redraw-asset-canvas").waitFor();
      const node = (id) => page.locator(`[data-testid=redraw-asset-node][data-asset-id="${id}"]`);
      await node("redraw-character:Lin").waitFor();
      await node("redraw-character:Zhou").waitFor();
      assert.equal(await node("redraw-character:images").count(), 0);
      assert.equal(await node("redraw-character:turnarounds").count(), 0);
      await node("redraw-character:Lin")
        .getByTestId("redraw-source-timestamps")
        .getByText("Appears: 0:12, 1:40")
        .waitFor();
      await node("redraw-scene:Harbour")
        .getByTestId("redraw-source-note")
        .getByText(/Night pier/)
        .waitFor();
      await shootAll(page, "redraw-en-layout-asset-canvas");

      // An instruction from the canvas waits for the execution mode like a typed message.
      const navigation = page.getByTestId("skill-canvas-navigation");
      await navigation.getByRole("button", { name: "EP01", exact: true }).click();
      await page.getByTestId("redraw-episode-canvas").waitFor();
      await page
        .locator('[data-testid=redraw-storyboard-node][data-group="GROUP01"]')
        .getByRole("button", { name: "Generate storyboard" })
        .click();
      await page.getByText("Choose and apply a redraw execution mode in the workspace panel first.").waitFor();
      assert.match(await page.getByTestId("chat-composer-input").inputValue(), /EP01\/GROUP01/);
      // The gate decides before anything goes out: its hint means the
      // instruction was held, so no conversation can follow later.
      assert.deepEqual(await native.call("project_list_conversations", { projectId: project.id }), []);

      // Applying the mode edits the agent's file too.
      await page.getByTestId("redraw-mode-guided").click();
      await page.getByTestId("redraw-mode-apply").click();
      await modeControl.and(page.locator('[data-status="selected"]')).waitFor();
      const withPolicy = JSON.parse(readFileSync(inProject("project_config.json"), "utf8"));
      assert.deepEqual(withPolicy.agent_notes, ["keep me"]);
      assert.equal(withPolicy.video_model, "sd2.0-720p");

      // A reference wired to a group on the canvas comes off it again, in the file too.
      await page.getByTestId("panel-action-canvas").click();
      await navigation.getByRole("button", { name: "EP01", exact: true }).click();
      await page.getByTestId("redraw-episode-canvas").waitFor();
      await zoomCanvasOutTo(page, "10%");
      const lin = page.locator('[data-testid=redraw-episode-reference][data-reference-name="Lin"]').first();
      const group = page.locator('[data-testid=redraw-group-node][data-group="GROUP01"]');
      await group.waitFor();
      const promptsFile = inProject("video-clips/video-prompts/EP01-video-prompts.json");
      const linked = () => JSON.parse(readFileSync(promptsFile, "utf8")).groups[0].reference_asset_infos.length;
      await dragBetween(page, lin.locator(".react-flow__handle"), group.locator(".react-flow__handle-left"));
      await until(() => linked() > 0, "the reference on the group");
      // The group's title, not its video, which would open the inspector.
      await pressOnCanvas(group, { position: { x: 3, y: 2 } });
      // At 10 % the control that takes the reference off is hidden, too small
      // to press; back at 50 % it is drawn at its full size.
      const disconnect = lin.getByTestId("redraw-reference-disconnect");
      await disconnect.waitFor({ state: "attached" });
      assert.equal(await disconnect.isVisible(), false, "no control a user could not press");
      // The zoom keeps the view's centre: the reference stays in view.
      await panToCentre(lin);
      for (const percent of ["25%", "50%"]) {
        await pressOnCanvas(page.getByTestId("canvas-zoom-in"));
        await page.getByTestId("canvas-zoom-value").filter({ hasText: percent }).waitFor();
      }
      await canvasAtRest(disconnect);
      const box = await disconnect.boundingBox();
      assert.ok(box.width >= 24 && box.height >= 24, `a pressable control, not ${box.width} × ${box.height} px`);
      await pressOnCanvas(disconnect);
      await until(() => linked() === 0, "the reference taken off the group");
      const prompts = readFileSync(promptsFile, "utf8");
      assert.equal(
        prompts,
        `${JSON.stringify(JSON.parse(prompts), null, 2)}\n`,
        "two-space JSON with a final line feed",
      );
      const inspector = page.getByTestId("asset-prompt-inspector");
      if (await inspector.isVisible()) await inspector.getByTestId("asset-prompt-inspector-close").click();
      // GROUP01 is the first group: the layout reset centres the view on it.
      await page.getByTestId("canvas-reset-layout").click();
      // Three steps in from 50 %, each from a view at rest.
      const zoomIn = page.getByTestId("canvas-zoom-in");
      for (const percent of ["67%", "80%", "100%"]) {
        await pressOnCanvas(zoomIn);
        await page.getByTestId("canvas-zoom-value").filter({ hasText: percent }).waitFor();
      }
      await canvasAtRest(zoomIn);
      await shootAll(page, "redraw-en-layout-episode-canvas");

      // A rename gives the character a new name and a new node; its result stays until closed.
      mkdirSync(inProject(".flows"), { recursive: true });
      writeFileSync(inProject(".flows/rename-files"), "");
      await navigation
        .getByRole("button", { name: /Assets|资产/ })
        .first()
        .click();
      const zhou = node("redraw-character:Zhou");
      // Pressed once the canvas has placed its view after the switch, and
      // brought into view as a user would: a node that leaves the drawn area
      // meanwhile is drawn anew, without an open field, and the browser's own
      // scrolling of the clipped stage to reach it does not last.
      const renameInput = zhou.getByTestId("redraw-rename-input");
      await panToCentre(zhou.getByTestId("redraw-rename"));
      await pressOnCanvas(zhou.getByTestId("redraw-rename"));
      await renameInput.fill("Zhao");
      await renameInput.press("Enter");
      const status = page.getByTestId("redraw-rename-status");
      await status.getByText(/Renamed "Zhou" to "Zhao"/).waitFor();
      await node("redraw-character:Zhao").waitFor({ state: "attached" });
      await zhou.waitFor({ state: "detached" });
      assert.equal(await status.isVisible(), true, "the result outlives the renamed node");
      await status.getByRole("button", { name: "Close" }).click();
      await status.waitFor({ state: "detached" });

      // A project whose clips belong to no episode has segment canvases instead.
      await page.getByTestId("sidebar-new-project").click();
      await page.locator('input[name="projectName"]').fill("Pier clips");
      await page.getByTestId("create-project-confirm").click();
      await page.getByTestId("project-row").filter({ hasText: "Pier clips" }).waitFor();
      const clips = (await native.call("project_list")).find((p) => p.name === "Pier clips").path;
      await until(() => existsSync(join(clips, "target-assets")), "the English folders of the second project");
      mkdirSync(join(clips, "outputs/segments"), { recursive: true });
      mkdirSync(join(clips, "target-assets/characters/images"), { recursive: true });
      writeFileSync(join(clips, "outputs/segments/U01.mp4"), "mp4");
      writeFileSync(join(clips, "target-assets/characters/images/Lin.png"), PNG);
      await page.getByTestId("redraw-refresh").click();
      await page.getByTestId("panel-action-canvas").click();
      await navigation.getByRole("button", { name: /U01/ }).first().click();
      await page.getByTestId("redraw-segment-canvas").waitFor();
      await shootAll(page, "redraw-en-layout-segment-canvas");
    } finally {
      await browser.close();
      await native.stop();
      await assets.close();
    }
  });
});
