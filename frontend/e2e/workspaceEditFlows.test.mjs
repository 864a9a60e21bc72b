// The workspace as a user meets it against the real native side: an English
// drama project's tree shows its own folders; an edit survives a file the
// agent rewrote meanwhile; the git summary follows a save; a file that can no
// longer be read says so and leaves the open one in place; a file keeps its
// byte-order mark and line ends through an edit, an outside change is
// refused, and another file asked for over an unsaved edit asks first; a
// video attached to a message shows as a still. Screenshots in both themes and languages go
// to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  openProject,
  repoRoot,
  screenshotBothThemes,
  relayWithAdmittedAssets,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
  until,
} from "./harness.mjs";
import { fileHolds, openWorkspace } from "./workspaceSession.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });
const skills = join(repoRoot, "tests", "fixtures", "skills");

/** Switches the theme from the account menu, as a user does. */
async function useTheme(page, label, name) {
  await page.getByTestId("account-button").click();
  await page.getByRole("button", { name: label }).click();
  await page.keyboard.press("Escape");
  await page.waitForFunction((theme) => document.documentElement.classList.contains(theme), name);
}

describe("the workspace against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();
  const folders = [];
  before(() => mkdirSync(artifacts, { recursive: true }));
  after(() => folders.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

  it("shows an English drama project's own folders in its file tree", async () => {
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat", exact: true }).waitFor();

      // Made as a user makes it, in English; opened again later, it gets the English folder layout.
      await page.getByTestId("project-type-picker").getByRole("tab", { name: /Rozav/ }).click();
      for (const name of ["Rain", "Dawn"]) {
        await page.getByTestId("sidebar-new-project").click();
        await page.locator('input[name="projectName"]').fill(name);
        await page.getByTestId("create-project-confirm").click();
        await page.getByTestId("project-row").filter({ hasText: name }).waitFor();
      }
      await openProject(page, "Rain");
      const project = (await native.call("project_list")).find((p) => p.name === "Rain");
      await until(() => existsSync(join(project.path, ".mirevak", "project.json")), "the prepared drama folder");
      const write = (path, text) => {
        mkdirSync(join(project.path, path, ".."), { recursive: true });
        writeFileSync(join(project.path, path), text);
      };
      write("screenplay/EP01.md", "# EP01\n");
      write("storyboards/EP01.json", '{ "scenes": [] }\n');
      write("final/EP01_raw-concat.mp4", "");
      await page.getByTestId("panel-action-workbench").click();
      await page.getByTestId("drama-refresh").click();

      const row = (path) => page.locator(`[data-testid="project-file-row"][data-path="${path}"]`);
      await page.getByTestId("panel-action-files").click();
      await row("screenplay").waitFor();
      await row("storyboards").waitFor();
      await row("screenplay").click();
      await row("screenplay/EP01.md").waitFor();
      await row("final").click();
      assert.equal(await row("final/EP01_raw-concat.mp4").count(), 0, "scratch merges stay out of the tree");
      assert.equal(await row(".mirevak").count(), 0);
      await screenshotBothThemes(page, join(artifacts, "workspace-english-drama-tree-en"), {
        light: "Light",
        dark: "Dark",
      });
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("keeps an edit over an outside change, follows a save in git and keeps the open file when a read fails", async () => {
    const root = mkdtempSync(join(tmpdir(), "mv-edits-"));
    folders.push(root);
    const dir = join(root, "Harbour");
    mkdirSync(dir);
    writeFileSync(join(dir, "plan.md"), "the plan\n");
    writeFileSync(join(dir, "review.txt"), "to review\n");
    const git = (...args) => execFileSync("git", ["-C", dir, "-c", "user.name=t", "-c", "user.email=t@e", ...args]);
    execFileSync("git", ["init", "-q", "-b", "main", dir]);
    git("add", ".");
    git("commit", "-q", "-m", "start");

    const { page, workbench, close } = await openWorkspace(standIns, [{ name: "Harbour", path: dir }]);
    try {
      const badge = workbench.getByTestId("workspace-git-badge");
      await badge.filter({ hasText: "无变更" }).waitFor();

      // A save is followed by the git summary.
      await workbench.getByTestId("workspace-entry").filter({ hasText: "plan.md" }).click();
      const inspector = page.getByTestId("workspace-inspector");
      const text = inspector.getByTestId("workspace-inspector-text");
      await text.waitFor();
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("step one\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      await fileHolds(join(dir, "plan.md"), "the plan\nstep one\n");
      await badge.filter({ hasText: "1 个变更" }).waitFor();

      // The agent rewrites the file meanwhile: nothing is written, the typed text stays, the user chooses.
      const conflict = page.getByTestId("confirm-dialog");
      const typeAndCollide = async (typed, agent) => {
        await text.click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(typed);
        writeFileSync(join(dir, "plan.md"), agent);
        await inspector.getByTestId("workspace-inspector-save").click();
        await conflict.waitFor();
      };
      await typeAndCollide("step two\n", "the agent's plan\n");
      assert.equal(readFileSync(join(dir, "plan.md"), "utf8"), "the agent's plan\n");
      assert.equal(await text.inputValue(), "the plan\nstep one\nstep two\n");
      await conflict.getByRole("button", { name: "继续编辑" }).click();
      await conflict.waitFor({ state: "detached" });
      assert.equal(await text.inputValue(), "the plan\nstep one\nstep two\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      await conflict.getByTestId("confirm-dialog-confirm").click();
      await fileHolds(join(dir, "plan.md"), "the plan\nstep one\nstep two\n");

      // A listed file that can no longer be read: the toast says why, the open file stays.
      rmSync(join(dir, "review.txt"));
      await workbench.getByTestId("workspace-entry").filter({ hasText: "review.txt" }).click();
      await page.getByText(/^预览文件失败：/).waitFor();
      await inspector.getByTestId("workspace-inspector-path").filter({ hasText: "plan.md" }).waitFor();
      assert.equal(await text.inputValue(), "the plan\nstep one\nstep two\n");
      await screenshotBothThemes(page, join(artifacts, "workspace-failed-read-zh"));

      // The choice in both languages and themes; taking the file from disk drops the edit.
      const shots = [
        ["zh", "浅色", "light", "文件已在磁盘上被修改", "放弃修改并重新载入"],
        ["zh", "深色", "dark", "文件已在磁盘上被修改", "放弃修改并重新载入"],
        ["en", "Light", "light", "The file changed on disk", "Discard my edit and reload"],
        ["en", "Dark", "dark", "The file changed on disk", "Discard my edit and reload"],
      ];
      for (const [language, label, theme, title, reload] of shots) {
        // The open file stays through a language switch.
        if (language === "en" && theme === "light") await switchLanguage(page, "English");
        await useTheme(page, label, theme);
        await typeAndCollide(`${theme} edit\n`, `the agent's ${theme} plan\n`);
        await conflict.getByText(title).waitFor();
        await page.screenshot({ path: join(artifacts, `workspace-edit-conflict-${language}-${theme}.png`) });
        await conflict.getByRole("button", { name: reload }).click();
        await page.waitForFunction(
          (expected) => document.querySelector('[data-testid="workspace-inspector-text"]')?.value === expected,
          `the agent's ${theme} plan\n`,
        );
      }
    } finally {
      await close();
    }
  });

  it("keeps a file's byte-order mark and CRLF line ends, refuses an outside change and asks before leaving an edit", async () => {
    const root = mkdtempSync(join(tmpdir(), "mv-forms-"));
    folders.push(root);
    const dir = join(root, "Forms");
    mkdirSync(dir);
    const notes = join(dir, "notes.txt");
    writeFileSync(notes, "\uFEFFfirst\r\nsecond\r\n");
    writeFileSync(join(dir, "other.md"), "the other file\n");

    const { page, entry, inspector, text, close } = await openWorkspace(standIns, [{ name: "Forms", path: dir }]);
    try {
      await entry("notes.txt").click();
      await text.waitFor();
      assert.equal(await text.inputValue(), "first\nsecond\n");
      const typeAtEnd = async (typed) => {
        await text.click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(typed);
      };

      // Edited and saved: the mark and the line ends stay as the file had them.
      await typeAtEnd("third\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      await fileHolds(notes, "\uFEFFfirst\r\nsecond\r\nthird\r\n");

      // The agent writes the file between the read and the save: refused, shown, nothing lost.
      await typeAtEnd("fourth\n");
      writeFileSync(notes, "\uFEFFthe agent's notes\r\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      const dialog = page.getByTestId("confirm-dialog");
      await dialog.getByText("文件已在磁盘上被修改").waitFor();
      assert.equal(readFileSync(notes, "utf8"), "\uFEFFthe agent's notes\r\n");
      assert.equal(await text.inputValue(), "first\nsecond\nthird\nfourth\n");
      await page.screenshot({ path: join(artifacts, "workspace-bom-crlf-conflict-zh.png") });
      await dialog.getByRole("button", { name: "继续编辑" }).click();
      await dialog.waitFor({ state: "detached" });

      // Another file asked for over the unsaved edit: the user is asked, and may keep editing.
      await entry("other.md").click();
      await dialog.getByText("有未保存的修改").waitFor();
      await page.screenshot({ path: join(artifacts, "workspace-unsaved-edit-zh.png") });
      await dialog.getByRole("button", { name: "继续编辑" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await text.inputValue(), "first\nsecond\nthird\nfourth\n");
      await inspector.getByTestId("workspace-inspector-path").filter({ hasText: "notes.txt" }).waitFor();
      // Dropping the edit knowingly opens the other file; the agent's notes stay as written.
      await entry("other.md").click();
      await dialog.getByRole("button", { name: "放弃修改并打开" }).click();
      await inspector.getByTestId("workspace-inspector-path").filter({ hasText: "other.md" }).waitFor();
      assert.equal(await text.inputValue(), "the other file\n");
      assert.equal(readFileSync(notes, "utf8"), "\uFEFFthe agent's notes\r\n");
    } finally {
      await close();
    }
  });

  it("shows a still of a video attached to a message", async () => {
    const native = await startNative({ env: standIns.members.env });
    const browser = await launchBrowser();
    const assets = await relayWithAdmittedAssets(browser.context, native);
    try {
      const project = await native.call("project_create", { name: "Clips" });
      const clip = join(project.path, "clip.mp4");
      execFileSync("ffmpeg", [
        ...["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25"],
        ...["-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", clip],
      ]);
      const conversation = await native.call("conversation_create", { projectId: project.id, title: "Cut" });
      const asset = `asset://localhost/${clip.split("/").filter(Boolean).map(encodeURIComponent).join("/")}`;
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "user",
        content: "Cut this clip",
        metadataJson: JSON.stringify({ attachments: [{ path: clip, name: "clip.mp4", previewUrl: asset }] }),
      });
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await openProject(page, "Clips");
      await page.getByTestId("project-conversation-row").filter({ hasText: "Cut" }).click();
      const still = page.getByTestId("video-poster-still");
      await still.waitFor({ timeout: 20_000 });
      assert.match(await still.getAttribute("src"), /^data:image\/jpeg;base64,/);
      await screenshotBothThemes(page, join(artifacts, "workspace-poster-tile-zh"));
      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat", exact: true }).waitFor();
      await screenshotBothThemes(page, join(artifacts, "workspace-poster-tile-en"), { light: "Light", dark: "Dark" });
    } finally {
      await browser.close();
      await assets.close();
      await native.stop();
    }
  });
});
