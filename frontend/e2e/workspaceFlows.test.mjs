// The project workspace against the real native side: a project folder on
// disk is browsed in the workbench and the file tree, a link in an agent
// message opens its file, and the project file search finds and opens one.
// Screenshots in both themes and both languages go to the build's
// test-artifacts folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
} from "./harness.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip();

const FILES = {
  "剧本/EP01.md": "# EP01\n",
  "剧本/EP02.md": "# EP02\n",
  "notes/plan.md": "the plan\n",
  "notes/deep/idea.txt": "an idea\n",
  "readme.txt": "hello\n",
  "notes/shot.json": '{\n  "id": "shot-1"\n}\n',
  ".hidden/secret.txt": "not listed\n",
  ".mirevak/app-secret.txt": "never searched\n",
};

function makeProjectFolder() {
  const root = mkdtempSync(join(tmpdir(), "mv-workspace-"));
  const dir = join(root, "Harbour");
  for (const [path, text] of Object.entries(FILES)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  try {
    execFileSync("git", ["init", "-q", "-b", "main", dir]);
  } catch {
    // Without git the panel says there is no repository; the flows do not depend on it.
  }
  return { root, dir };
}

describe("the project workspace", { skip }, () => {
  const standIns = servePageAndMembers();
  let folder;
  before(() => mkdirSync(artifacts, { recursive: true }));
  after(() => folder && rmSync(folder.root, { recursive: true, force: true }));

  it("browses a project, follows a link from a message and searches project files", async () => {
    folder = makeProjectFolder();
    const native = await startNative({ env: standIns.members.env });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    try {
      const project = await native.call("project_add", { name: "Harbour", path: folder.dir });
      const conversation = await native.call("conversation_create", { projectId: project.id, title: "Script" });
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "user",
        content: "Where is the plan?",
      });
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "assistant",
        content: "The first episode is in [EP01](剧本/EP01.md); the plan is `notes/plan.md`.",
      });

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      // Without a project, the files panel offers the projects; one opens as a tree.
      await page.getByTestId("panel-action-files").click();
      await page.getByTestId("panel-project-picker").getByRole("button", { name: "Harbour" }).click();
      const row = (path) => page.locator(`[data-testid="project-file-row"][data-path="${path}"]`);
      await row("剧本").waitFor();
      assert.equal(await row(".hidden").count(), 0);
      assert.match(await row("剧本").textContent(), /2/);
      await row("剧本").click();
      await row("剧本/EP02.md").click();
      await page.locator('[data-testid="project-files-panel"][data-open-path="剧本/EP02.md"]').waitFor();
      assert.equal(await row("剧本/EP02.md").getAttribute("aria-current"), "location");
      // A text file shows below the tree; its top edge resizes it by pointer and by key.
      const filesPanel = page.getByTestId("project-files-panel");
      const split = filesPanel.locator('[data-testid="inspector-split"]');
      await filesPanel.locator('[data-inspector="embedded"]').waitFor();
      const inspectorBox = filesPanel.getByTestId("embedded-inspector");
      await inspectorBox.getByTestId("workspace-inspector-text").waitFor();
      const edge = filesPanel.getByTestId("workspace-inspector-resize-edge");
      const heightOf = async () => (await inspectorBox.boundingBox()).height;
      const before = await heightOf();
      const grip = await edge.boundingBox();
      await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
      await page.mouse.down();
      await page.mouse.move(grip.x + grip.width / 2, grip.y - 80, { steps: 4 });
      await page.mouse.up();
      assert.ok((await heightOf()) > before + 40, "dragging the edge up makes the inspector taller");
      await edge.focus();
      await page.keyboard.press("Home");
      assert.equal(await edge.getAttribute("aria-valuenow"), "30");
      assert.ok((await heightOf()) < before, "Home takes the inspector to its smallest height");
      await page.keyboard.press("ArrowUp");
      assert.equal(await edge.getAttribute("aria-valuenow"), "35");
      await screenshotBothThemes(page, join(artifacts, "workspace-files-inspector-zh"));
      // A JSON file takes the whole panel in place of the tree; closing it brings the tree back.
      await row("notes").click();
      await row("notes/shot.json").click();
      await split.and(page.locator('[data-inspector="full"]')).waitFor();
      await inspectorBox.getByTestId("json-preview-viewer").waitFor();
      assert.equal(await filesPanel.getByTestId("project-files-tree-scroll-region").isVisible(), false);
      assert.equal(await edge.count(), 0);
      await inspectorBox.getByTestId("workspace-inspector-close").click();
      await split.and(page.locator('[data-inspector="none"]')).waitFor();
      await row("notes/shot.json").waitFor({ state: "visible" });

      // Browse in the workbench: folders open, hidden entries stay out, back returns.
      await page.getByTestId("panel-action-workbench").click();
      const workbench = page.getByTestId("workspace-panel");
      const entry = (name) => workbench.getByTestId("workspace-entry").filter({ hasText: name });
      await entry("notes").waitFor();
      assert.equal(await entry(".hidden").count(), 0);
      await entry("notes").click();
      await workbench.getByTestId("workspace-current-path").filter({ hasText: "notes" }).waitFor();
      await entry("plan.md").click();
      await page.locator('[data-testid="workspace-panel"][data-open-path="notes/plan.md"]').waitFor();
      await page.getByRole("button", { name: "返回" }).click();
      await entry("readme.txt").waitFor();

      // A link in the agent's message opens its file in the workbench.
      await page.getByTestId("project-conversation-row").filter({ hasText: "Script" }).click();
      const link = (name) => page.getByTestId("workspace-link").filter({ hasText: name });
      await link("EP01").click();
      await page.locator('[data-testid="workspace-panel"][data-open-path="剧本/EP01.md"]').waitFor();
      await link("notes/plan.md").click();
      await page.locator('[data-testid="workspace-panel"][data-open-path="notes/plan.md"]').waitFor();
      await screenshotBothThemes(page, join(artifacts, "workspace-zh"));

      // The search finds files of every project, case-insensitively, and opens one.
      await page.getByTestId("sidebar-search").click();
      const dialog = page.getByTestId("project-file-search-dialog");
      await dialog.getByTestId("project-file-search-result").first().waitFor();
      await dialog.getByTestId("project-file-search-input").fill("IDEA");
      const results = dialog.getByTestId("project-file-search-result");
      await results.filter({ hasText: "notes/deep/idea.txt" }).waitFor();
      assert.equal(await results.count(), 1);
      await dialog.getByTestId("project-file-search-input").fill("app-secret");
      await dialog.getByTestId("project-file-search-status").waitFor();
      await dialog.getByTestId("project-file-search-input").fill("ep0");
      await results.nth(1).waitFor();
      await page.screenshot({ path: join(artifacts, "workspace-search-zh-dark.png") });
      await results.filter({ hasText: "剧本/EP02.md" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.locator('[data-testid="workspace-panel"][data-open-path="剧本/EP02.md"]').waitFor();

      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat", exact: true }).waitFor();
      await page.getByTestId("panel-action-files").click();
      await row("notes").click();
      await row("notes/deep").waitFor();
      await screenshotBothThemes(page, join(artifacts, "workspace-en"), { light: "Light", dark: "Dark" });
      await row("notes/plan.md").click();
      await filesPanel.getByTestId("workspace-inspector-text").waitFor();
      await screenshotBothThemes(page, join(artifacts, "workspace-files-inspector-en"), {
        light: "Light",
        dark: "Dark",
      });
      await page.getByTestId("sidebar-search").click();
      await dialog.getByTestId("project-file-search-input").fill("plan");
      await results.first().waitFor();
      await page.screenshot({ path: join(artifacts, "workspace-search-en-dark.png") });
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
