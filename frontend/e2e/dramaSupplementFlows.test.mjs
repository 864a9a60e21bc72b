// Pickup shots and canvas focus on a drama project, against the real headless
// program: a pickup shot started from the episode canvas is followed to its
// clip, which the canvas and the workbench show without a manual refresh; the
// workbench's asset links open the asset canvas on that asset. The pickup
// script is the fixture's stand-in (tests/fixtures/skills/drama-canvas).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  openProject,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  until,
  withSidebar,
} from "./harness.mjs";
import { dramaFixture, writeDramaProject } from "./dramaProject.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip();

const OUTPUT = "补镜头/EP01/GROUP01_补镜头03.mp4";

// Moves the view so that the groups' pickup shots, right of them, are in sight.
async function panLeft(page) {
  const box = await page.locator(".react-flow__pane").first().boundingBox();
  await page.mouse.move(box.x + box.width - 40, box.y + 40);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 490, box.y + 40, { steps: 10 });
  await page.mouse.up();
}

const recordedRequest = (root) => {
  const dir = join(root, ".flows");
  const name = existsSync(dir) ? readdirSync(dir).find((n) => n.startsWith("request-")) : undefined;
  return name ? JSON.parse(readFileSync(join(dir, name), "utf8")) : null;
};

describe("drama pickup shots and canvas focus", { skip }, () => {
  const standIns = servePageAndMembers();

  it("follows a pickup shot from the episode canvas to its clip and focuses assets from the workbench", async () => {
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: dramaFixture } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    let root = "";
    try {
      const project = await native.call("project_create", {
        name: "Pickup",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      root = project.path;
      writeDramaProject(root);
      // The stand-in script holds the task until the flow lets it finish.
      mkdirSync(join(root, ".flows"), { recursive: true });
      writeFileSync(join(root, ".flows", "hold"), "");

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await openProject(page, "Pickup");
      await page.getByTestId("panel-action-canvas").first().click();
      await page.getByTestId("skill-canvas-option-ep01").click();
      const group = page.getByTestId("episode-group-node").filter({ hasText: "GROUP01" });
      await group.waitFor();

      // Shots 1 and 2 of GROUP01 open the dialog with the next free output path.
      await group.getByRole("checkbox").nth(0).check();
      await group.getByRole("checkbox").nth(1).check();
      await group.getByTestId("supplement-open").click();
      const dialog = page.getByTestId("supplement-dialog");
      await dialog.waitFor();
      assert.equal(await dialog.getByTestId("supplement-output").textContent(), "补镜头/EP01/GROUP01_补镜头03.mp4");
      await dialog.getByTestId("supplement-references").getByText("李雷").first().waitFor();
      await dialog.getByTestId("supplement-model").selectOption("sd2.0-fast-720p");
      await page.screenshot({ path: join(artifacts, "drama-supplement-dialog-zh.png") });
      await dialog.getByTestId("supplement-generate").click();
      await dialog.waitFor({ state: "detached" });

      const request = await until(() => recordedRequest(root), "the recorded request");
      assert.equal(request.workflow, "drama");
      assert.equal(request.episode, "EP01");
      assert.equal(request.group, "GROUP01");
      assert.deepEqual(request.sourceShotIds, ["EP01_SC01", "EP01_SC02"]);
      assert.equal(request.durationSeconds, 5);
      assert.equal(request.aspectRatio, "9:16");
      assert.equal(request.outputPath, OUTPUT);
      assert.deepEqual(
        request.references.map((r) => [r.kind, r.path]),
        [["image", "资产/角色/李雷.png"]],
      );

      // While it runs, the card names the model as people know it, with the task number.
      const cards = page.getByTestId("episode-supplement-container").getByTestId("episode-supplement-card");
      const running = cards.filter({ hasText: "03" });
      await running.filter({ hasText: "Seedance 2.0 Fast" }).filter({ hasText: /T-/ }).waitFor();
      assert.equal(await running.getAttribute("data-supplement-status"), "running");
      await page.getByTestId("supplement-task").filter({ hasText: "Pickup · Seedance 2.0 Fast" }).waitFor();
      await withSidebar(page);
      await panLeft(page);
      await running.waitFor();
      await screenshotBothThemes(page, join(artifacts, "drama-supplement-cards-zh"));
      await switchLanguage(page, "English");
      await running.filter({ hasText: "Revision 03" }).waitFor();
      await screenshotBothThemes(page, join(artifacts, "drama-supplement-cards-en"), { light: "Light", dark: "Dark" });
      await page.getByTestId("account-button").click();
      await page.getByTestId("language-zh").click();
      await page.keyboard.press("Escape");

      // Finishing writes the clip; the card plays it and the workbench lists it without a refresh.
      rmSync(join(root, ".flows", "hold"));
      await page.getByText(`补镜头已生成：${OUTPUT}`).waitFor({ timeout: 60_000 });
      assert.equal(existsSync(join(root, OUTPUT)), true);
      await running.getByRole("button", { name: /03/ }).waitFor();
      await page.getByTestId("panel-action-workbench").first().click();
      const panel = page.getByTestId("drama-workspace-panel");
      const supplements = panel.locator('[data-drama-workbench-section-id="supplement"]');
      await supplements.waitFor();
      await supplements.getByText(/EP01.*2/).click();
      await supplements.getByText("GROUP01_补镜头03.mp4").waitFor();

      // An asset named in the missing-media summary opens the asset canvas on it, inspector open.
      await panel.getByTestId("drama-asset-media-summary").getByRole("button", { expanded: false }).click();
      await panel.getByTestId("drama-asset-media-summary").scrollIntoViewIfNeeded();
      await screenshotBothThemes(page, join(artifacts, "drama-asset-links-zh"));
      await panel.getByTestId("drama-asset-canvas-link").filter({ hasText: "李雷" }).first().click();
      await page.getByTestId("drama-asset-canvas").waitFor();
      await page.getByTestId("asset-prompt-editor").waitFor();
      await page.getByTestId("character-asset-node").filter({ hasText: "李雷" }).waitFor();
      assert.equal(await page.getByTestId("simple-asset-node").count(), 0, "only the named asset is shown");

      // A clip's canvas button opens its episode with only its group shown.
      await page.getByTestId("panel-action-workbench").first().click();
      const clips = panel.getByTestId("drama-episode-clips");
      await clips.getByRole("button", { expanded: false }).click();
      await clips.getByRole("button", { name: "在画布中查看" }).last().click();
      await page.getByTestId("episode-group-node").filter({ hasText: "GROUP02" }).waitFor();
      assert.equal(await page.getByTestId("episode-group-node").count(), 1, "only the clip's group is shown");
    } finally {
      if (root) rmSync(join(root, ".flows", "hold"), { force: true });
      await browser.close();
      await native.stop();
    }
  });
});
