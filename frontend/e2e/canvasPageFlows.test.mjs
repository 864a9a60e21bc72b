// The canvas in its two presentations against the real headless program: a
// project without a workflow opens the canvas as a page of its own in place
// of the chat, and a drama project's canvas panel widens and restores itself
// from the canvas toolbar. Screenshots of the canvas page in both themes and
// languages go to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  openProject,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  until,
  withSidebar,
} from "./harness.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip();

describe("canvas presentations", { skip }, () => {
  const standIns = servePageAndMembers();

  it("shows a plain project's canvas as a page and a drama canvas panel widened from its toolbar", async () => {
    const native = await startNative({ env: standIns.members.env });
    const browser = await launchBrowser();
    // A draft save the test holds keeps a project switch under way.
    let holdDraft = false;
    let heldDraft = null;
    await installRelayTransport(browser.context, (request, page) => {
      if (holdDraft && request.cmd === "conversation_save_draft") {
        holdDraft = false;
        heldDraft = () => native.relay(request, page);
      } else native.relay(request, page);
    });
    try {
      await native.call("project_create", { name: "Notes", projectType: null });
      await native.call("project_create", {
        name: "Drama",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);

      // A plain project: the canvas replaces the chat as the main element,
      // with its own title bar that moves the window, and back again.
      await openProject(page, "Notes");
      await page.getByTestId("panel-action-canvas").first().click();
      const canvasPage = page.getByTestId("skill-canvas-page");
      await canvasPage.waitFor();
      assert.equal(await canvasPage.evaluate((el) => el.tagName), "MAIN");
      assert.equal(await page.getByTestId("chat-composer-dock").count(), 0, "the chat gives way to the canvas");
      const titleBar = page.getByTestId("skill-canvas-title-bar");
      assert.notEqual(await titleBar.getAttribute("data-drag-region"), null);
      await titleBar.filter({ hasText: "Notes 画布" }).waitFor();
      await page.getByTestId("skill-canvas-option-overview").waitFor();
      await page.getByTestId("skill-canvas-empty-state").waitFor();
      // The full-window canvas hides the sidebar with the theme and language
      // switches: each picture switches in the chat, then opens the canvas.
      const toggleCanvas = async (state) => {
        await page.getByTestId("panel-action-canvas").first().click();
        await canvasPage.waitFor({ state });
      };
      await toggleCanvas("detached");
      for (const [language, labels] of [
        ["zh", { light: "浅色", dark: "深色" }],
        ["en", { light: "Light", dark: "Dark" }],
      ]) {
        if (language === "en") await switchLanguage(page, "English");
        for (const theme of ["light", "dark"]) {
          await page.getByTestId("account-button").click();
          await page.getByRole("button", { name: labels[theme] }).click();
          await page.keyboard.press("Escape");
          await toggleCanvas("visible");
          await page.getByTestId("skill-canvas-empty-state").waitFor();
          await titleBar.filter({ hasText: language === "zh" ? "Notes 画布" : "Notes canvas" }).waitFor();
          await page.screenshot({ path: join(artifacts, `canvas-page-${language}-${theme}.png`) });
          await toggleCanvas("detached");
        }
      }

      // A drama project: the canvas opens as a wide panel beside the chat;
      // the toolbar's control restores the three columns and widens again.
      await openProject(page, "Drama");
      await page.getByTestId("panel-action-canvas").first().click();
      await page.getByTestId("drama-asset-canvas").waitFor();
      assert.equal(await canvasPage.evaluate((el) => el.tagName), "ASIDE");
      const expand = page.getByTestId("canvas-expand-layout");
      assert.equal(await expand.getAttribute("aria-pressed"), "true");
      const width = async () => (await canvasPage.boundingBox()).width;
      const panelWidth = (compare, than) =>
        page.waitForFunction(
          ([narrower, limit]) => {
            const box = document.querySelector('[data-testid="skill-canvas-page"]')?.getBoundingClientRect();
            return box && (narrower ? box.width < limit : box.width > limit);
          },
          [compare === "narrower", than],
        );
      const wide = await width();
      await expand.click();
      await page.getByRole("button", { name: "Expand canvas" }).waitFor();
      await panelWidth("narrower", wide - 40);
      const narrow = await width();
      await expand.click();
      await page.getByRole("button", { name: "Restore three-column layout" }).waitFor();
      await panelWidth("wider", narrow + 40);

      // A press while the switch to the drama project waits for the plain
      // project's draft to be saved lands before the drama workflow is known:
      // the canvas it opens stays open, as the drama canvas, and the next
      // press closes it.
      await page.getByTestId("panel-action-canvas").first().click();
      await canvasPage.waitFor({ state: "detached" });
      await withSidebar(page);
      await openProject(page, "Notes");
      await page.getByTestId("chat-composer-input").fill("a draft to save on leaving");
      holdDraft = true;
      await openProject(page, "Drama");
      await until(() => heldDraft, "the held draft save");
      await page.getByTestId("panel-action-canvas").first().click();
      heldDraft();
      await page.getByTestId("drama-asset-canvas").waitFor();
      await page.locator('[data-testid="panel-action-canvas"][aria-pressed="true"]').first().click();
      await canvasPage.waitFor({ state: "detached" });

      // The drama canvas panel kept open into the plain project shows that
      // project's canvas in the panel, not an empty panel.
      await page.getByTestId("panel-action-canvas").first().click();
      await page.getByTestId("drama-asset-canvas").waitFor();
      await withSidebar(page);
      await openProject(page, "Notes");
      await titleBar.filter({ hasText: "Notes canvas" }).waitFor();
      assert.equal(await canvasPage.evaluate((el) => el.tagName), "ASIDE");
      await page.getByTestId("skill-canvas-empty-state").waitFor();
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
