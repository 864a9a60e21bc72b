// The editors against the real native side, as a user who moves around with
// an edit unsaved: closing the file, another project, a reload, the window
// closing and deleting the project or the open conversation all ask first;
// an edit whose project another window deleted stays until let go; a file
// deleted outside can be saved again; native refusals read in English in the
// English page; and a prompt saved into folders that do not exist yet makes
// them and sends its regeneration.
// Screenshots in both themes and languages go to the build's test-artifacts folder.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  ONE_PIXEL_PNG,
  artifactsDir,
  createProject,
  heldNotice,
  installRelayTransport,
  launchBrowser,
  memberServiceBinary,
  nativeFlowSkip,
  pastStartup,
  pressOnCanvas,
  repoRoot,
  screenshotBothThemes,
  servePageAndMembers,
  settleAnimations,
  signInToDesktop,
  startNative,
  switchLanguage,
  switchTheme,
  until,
  withSidebar,
} from "./harness.mjs";
import { fileHolds, openWorkspace } from "./workspaceSession.mjs";

const artifacts = artifactsDir();
const skip = nativeFlowSkip({ "stand-in member service": memberServiceBinary() });

/**
 * Screenshots of a question in both themes and languages. The page behind an
 * open question takes no clicks, so, as a user would, each shot answers it
 * with Escape (keep editing), switches from the account menu and asks again
 * with `ask`. Ends in English with the question open.
 */
async function shootQuestion(page, name, ask) {
  const dialog = page.getByTestId("confirm-dialog");
  for (const [language, labels] of [
    ["en", { light: "Light", dark: "Dark", language: "English" }],
    ["zh", { light: "浅色", dark: "深色", language: "中文" }],
  ]) {
    for (const theme of ["light", "dark"]) {
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      await withSidebar(page);
      if (theme === "light") await switchLanguage(page, labels.language);
      await switchTheme(page, theme, labels[theme]);
      await ask();
      await dialog.waitFor();
      await settleAnimations(page);
      await page.screenshot({ path: join(artifacts, `${name}-${language}-${theme}.png`) });
    }
  }
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await switchLanguage(page, "English");
  await ask();
}

/**
 * Puts a file where the folder `path` of a redraw project stands. The program
 * makes the project's standard folders again each time it loads the project,
 * which the page has it do at any moment, so a folder removed entry by entry
 * may be filled again on the way: it is moved aside whole, outside the
 * project, and the file takes its name, again if the program was quicker.
 */
async function replaceFolderWithFile(path, content) {
  const aside = mkdtempSync(join(tmpdir(), "mv-editor-aside-"));
  let moves = 0;
  await until(() => {
    try {
      renameSync(path, join(aside, String(moves++)));
    } catch (error) {
      if (error.code !== "ENOENT") throw error;
    }
    try {
      writeFileSync(path, content, { flag: "wx" });
      return true;
    } catch (error) {
      if (error.code === "EEXIST") return false;
      throw error;
    }
  }, `a file in place of ${path}`);
  rmSync(aside, { recursive: true, force: true });
}

/** Screenshots in both themes, in English and then in Chinese; back to English after. */
async function shootBoth(page, name) {
  await withSidebar(page);
  await screenshotBothThemes(page, join(artifacts, `${name}-en`), { light: "Light", dark: "Dark" });
  await switchLanguage(page, "中文");
  await screenshotBothThemes(page, join(artifacts, `${name}-zh`));
  await switchLanguage(page, "English");
}

describe("the editors against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();
  const folders = [];
  before(() => mkdirSync(artifacts, { recursive: true }));
  after(() => folders.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

  /**
   * The projects Notes (notes.txt holding `notesText`, and `more` files) and
   * Other, each with the conversations `conversations` names by project, the
   * page in English with Notes open.
   */
  async function notesAndOther(notesText, more = {}, conversations = {}) {
    const root = mkdtempSync(join(tmpdir(), "mv-editor-"));
    folders.push(root);
    const dir = join(root, "Notes");
    mkdirSync(dir);
    const notes = join(dir, "notes.txt");
    writeFileSync(notes, notesText);
    for (const [name, content] of Object.entries(more)) writeFileSync(join(dir, name), content);
    mkdirSync(join(root, "Other"));
    const session = await openWorkspace(
      standIns,
      [
        { name: "Notes", path: dir },
        { name: "Other", path: join(root, "Other") },
      ],
      {
        prepare: async (page, native) => {
          const listed = await native.call("project_list");
          for (const [name, titles] of Object.entries(conversations)) {
            const projectId = listed.find((p) => p.name === name).id;
            for (const title of titles) await native.call("conversation_create", { projectId, title });
          }
          if (Object.keys(conversations).length > 0) {
            await page.reload();
            await pastStartup(page, page.getByTestId("desktop-sidebar"));
          }
          await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
          await switchLanguage(page, "English");
          await page.getByRole("button", { name: "New chat", exact: true }).waitFor();
        },
      },
    );
    return { ...session, notes };
  }

  /**
   * A redraw project Style whose configuration holds `config` (and a project
   * Other), the page in English on Style's board with "Ink wash" typed as
   * its style prompt. `stop` ends the program and the browser.
   */
  async function styleEdited(config) {
    const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    const stop = async () => {
      await browser.close();
      await native.stop();
    };
    try {
      await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
      const project = await native.call("project_create", { name: "Style", projectType: "redraw" });
      const configPath = join(project.path, "project_config.json");
      writeFileSync(configPath, config);
      await native.call("project_create", { name: "Other" });
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat in Style" }).click();
      await page.getByTestId("redraw-style-edit").click();
      await page.getByTestId("redraw-style-input").fill("Ink wash");
      return { native, page, project, configPath, stop };
    } catch (error) {
      await stop();
      throw error;
    }
  }

  it("asks before an unsaved edit is dropped, saves a deleted file again and speaks the page's language", async () => {
    const { page, entry, inspector, text, close, notes } = await notesAndOther("first\r\n", { "blob.txt": "a\0b" });
    try {
      const dialog = page.getByTestId("confirm-dialog");

      // A native refusal in the English page reads in English.
      await entry("blob.txt").click();
      await inspector
        .getByTestId("workspace-inspector-error")
        .filter({ hasText: "Binary files cannot be previewed" })
        .waitFor();
      assert.equal(await page.getByText("二进制文件无法预览").count(), 0);

      await entry("notes.txt").click();
      await text.waitFor();
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("second\n");
      const edited = "first\nsecond\n";

      // Closing the file asks; keeping the edit keeps the file open.
      await inspector.getByRole("button", { name: "Close", exact: true }).click();
      await dialog.getByText("Save them before closing?").waitFor();
      await dialog.getByRole("button", { name: "Keep editing" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await text.inputValue(), edited);

      // Another project asks; the user stays, and the edit with them.
      await page.getByRole("button", { name: "New chat in Other" }).click();
      await dialog.getByText("Save them before switching to another project?").waitFor();
      await shootQuestion(page, "editor-unsaved-before-project", () =>
        page.getByRole("button", { name: /^(New chat in Other|在 Other 中新建会话)$/ }).click(),
      );
      await dialog.getByText("Save them before switching to another project?").waitFor();
      await dialog.getByRole("button", { name: "Keep editing" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await text.inputValue(), edited);

      // A reload gets the browser's own question; dismissed, nothing is lost.
      const asked = new Promise((resolve) => page.once("dialog", resolve));
      void page.evaluate(() => window.location.reload()).catch(() => undefined);
      const question = await asked;
      assert.equal(question.type(), "beforeunload");
      await question.dismiss();
      assert.equal(await text.inputValue(), edited);

      // The desktop host asks before its window closes: the page holds it
      // until the user answers, and saving lets it go.
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
      await page.evaluate(() => {
        window.__closeAnswer = window.__MIREVAK_PAGE_CLOSE__.confirmClose();
      });
      await dialog.getByText("Save them before the window closes?").waitFor();
      await page.screenshot({ path: join(artifacts, "editor-unsaved-before-window-en.png") });
      await dialog.getByRole("button", { name: "Save and close window" }).click();
      assert.equal(await page.evaluate(() => window.__closeAnswer), true);
      await fileHolds(notes, "first\r\nsecond\r\n");
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), false);

      // Deleted outside, then saved: the page says so and saves the edit as the file again.
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("third\n");
      rmSync(notes);
      await inspector.getByTestId("workspace-inspector-save").click();
      await dialog.getByText("The file was deleted on disk").waitFor();
      assert.equal(await page.getByText(/reloaded/).count(), 0);
      assert.equal(existsSync(notes), false);
      await shootQuestion(page, "editor-file-deleted", () => inspector.getByTestId("workspace-inspector-save").click());
      await dialog.getByText("The file was deleted on disk").waitFor();
      await dialog.getByRole("button", { name: "Save as the file again" }).click();
      await fileHolds(notes, "first\r\nsecond\r\nthird\r\n");
      assert.equal(await text.inputValue(), "first\nsecond\nthird\n");

      // Deleted again, and another file took its name meanwhile: nothing is written over it.
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("fourth\n");
      rmSync(notes);
      await inspector.getByTestId("workspace-inspector-save").click();
      await dialog.getByText("The file was deleted on disk").waitFor();
      writeFileSync(notes, "the agent's notes\n");
      await dialog.getByRole("button", { name: "Save as the file again" }).click();
      await dialog.getByText("The file changed on disk").waitFor();
      assert.equal(readFileSync(notes, "utf8"), "the agent's notes\n");
      assert.equal(await text.inputValue(), "first\nsecond\nthird\nfourth\n");
      await dialog.getByRole("button", { name: "Discard my edit and reload" }).click();
      await page.waitForFunction(
        () => document.querySelector('[data-testid="workspace-inspector-text"]')?.value === "the agent's notes\n",
      );

      // Nothing unsaved: the close and the project change go at once.
      await page.getByRole("button", { name: "New chat in Other" }).click();
      await inspector.waitFor({ state: "detached" });
      assert.equal(await dialog.count(), 0);
    } finally {
      await close();
    }
  });

  it("asks about an unsaved edit before its project is deleted, naming the project", async () => {
    const { native, page, entry, text, close, notes } = await notesAndOther("first\n");
    try {
      // A conversation of Notes is open beside the edit.
      await page.getByTestId("chat-composer-input").fill("Tidy the notes");
      await page.getByTestId("chat-composer-send").click();
      const conversation = page.getByTestId("project-conversation-row").first();
      await conversation.waitFor();
      await entry("notes.txt").click();
      await text.waitFor();
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("second\n");

      // Archiving the open conversation asks first; kept, it is not archived.
      await conversation.hover();
      await page
        .getByRole("button", { name: /Conversation actions for/ })
        .first()
        .click();
      await page.getByRole("menuitem", { name: "Archive" }).click();
      await page.getByTestId("confirm-dialog-confirm").click();
      const asked = page.getByTestId("confirm-dialog").filter({ hasText: "notes.txt" });
      await asked
        .getByText("notes.txt in Notes has changes that are not saved. Save them before the conversation is archived?")
        .waitFor();
      await asked.getByRole("button", { name: "Keep editing" }).click();
      await asked.waitFor({ state: "detached" });
      await conversation.waitFor();
      assert.equal(await text.inputValue(), "first\nsecond\n");

      const removal = page.getByTestId("confirm-dialog").filter({ hasText: /“Notes”/ });
      const question = page.getByTestId("confirm-dialog").filter({ hasText: "notes.txt" });
      const deleteNotes = async () => {
        await page.getByRole("button", { name: /^(Project actions for Notes|Notes 的项目操作)$/ }).click();
        await page.getByRole("menuitem", { name: /^(Delete project|删除项目)$/ }).click();
        await removal.getByTestId("confirm-dialog-confirm").click();
      };
      await deleteNotes();
      await question
        .getByText("notes.txt in Notes has changes that are not saved. Save them before the project is deleted?")
        .waitFor();
      assert.equal(await removal.count(), 0, "the question takes the removal's place");

      await shootQuestion(page, "editor-unsaved-before-project-deleted", deleteNotes);
      await question.getByText("notes.txt in Notes has changes that are not saved").waitFor();

      // Kept: nothing is deleted, and the edit is where the user left it.
      await question.getByRole("button", { name: "Keep editing" }).click();
      await question.waitFor({ state: "detached" });
      assert.equal(await text.inputValue(), "first\nsecond\n");
      assert.ok((await native.call("project_list")).some((p) => p.name === "Notes"));

      // Saved, then deleted: the edit is in the file, which stays with its folder.
      await deleteNotes();
      await question.getByRole("button", { name: "Save and delete" }).click();
      await page.getByTestId("project-row").filter({ hasText: "Notes" }).waitFor({ state: "detached" });
      await fileHolds(notes, "first\nsecond\n");
      assert.ok(!(await native.call("project_list")).some((p) => p.name === "Notes"));
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), false);
    } finally {
      await close();
    }
  });

  it("asks about the open conversation's project edit before deleting it, and about no other", async () => {
    const { native, page, entry, text, close, notes } = await notesAndOther("first\n", undefined, {
      Notes: ["Plan A", "Plan B", "Plan C"],
      Other: ["Elsewhere"],
    });
    try {
      const rowOf = (title) => page.getByTestId("project-conversation-row").filter({ hasText: title });
      const expand = async (project) => {
        const name = page.getByTestId("project-row").getByRole("button", { name: project, exact: true });
        if ((await name.getAttribute("aria-expanded")) === "false") await name.click();
      };
      const removal = page.getByTestId("confirm-dialog").filter({ hasText: /“(Plan [A-C]|Elsewhere)”/ });
      const question = page.getByTestId("confirm-dialog").filter({ hasText: "notes.txt" });
      const startDeleting = async (title) => {
        await rowOf(title).hover();
        await page
          .getByRole("button", { name: new RegExp(`^(Conversation actions for ${title}|${title} 的会话操作)$`) })
          .click();
        await page.getByRole("menuitem", { name: /^(Delete|删除)$/ }).click();
        await removal.getByTestId("confirm-dialog-confirm").click();
      };
      const listedIn = async (project) => {
        const projectId = (await native.call("project_list")).find((p) => p.name === project).id;
        return (await native.call("project_list_conversations", { projectId })).map((c) => c.title).sort();
      };
      const edit = async (typed) => {
        await entry("notes.txt").click();
        await text.waitFor();
        await text.click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(typed);
      };
      const unsaved = () => page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork());

      await expand("Notes");
      await rowOf("Plan A").click();
      await page.getByTestId("conversation-title").filter({ hasText: "Plan A" }).waitFor();
      await edit("second\n");

      // Another project's conversation, and one of Notes not open: gone at once, the edit untouched.
      await expand("Other");
      for (const [title, project] of [
        ["Elsewhere", "Other"],
        ["Plan C", "Notes"],
      ]) {
        await startDeleting(title);
        await rowOf(title).waitFor({ state: "detached" });
        assert.equal(await question.count(), 0, `deleting ${title} asks nothing`);
        assert.ok(!(await listedIn(project)).includes(title));
        assert.equal(await text.inputValue(), "first\nsecond\n");
        assert.equal(await unsaved(), true);
      }

      // The open one: the question takes the removal's place and names the project; kept, nothing goes.
      await startDeleting("Plan A");
      await question
        .getByText("notes.txt in Notes has changes that are not saved. Save them before the conversation is deleted?")
        .waitFor();
      assert.equal(await removal.count(), 0);
      await shootQuestion(page, "editor-unsaved-before-conversation-deleted", () => startDeleting("Plan A"));
      await question.getByRole("button", { name: "Keep editing" }).click();
      await question.waitFor({ state: "detached" });
      assert.deepEqual(await listedIn("Notes"), ["Plan A", "Plan B"]);
      await page.getByTestId("conversation-title").filter({ hasText: "Plan A" }).waitFor();
      assert.equal(await text.inputValue(), "first\nsecond\n");

      // Saved, then deleted.
      await startDeleting("Plan A");
      await question.getByRole("button", { name: "Save and delete" }).click();
      await rowOf("Plan A").waitFor({ state: "detached" });
      await fileHolds(notes, "first\nsecond\n");
      assert.deepEqual(await listedIn("Notes"), ["Plan B"]);
      assert.equal(await unsaved(), false);

      // Discarded, then deleted: the file keeps what was saved.
      await rowOf("Plan B").click();
      await page.getByTestId("conversation-title").filter({ hasText: "Plan B" }).waitFor();
      await edit("third\n");
      await startDeleting("Plan B");
      await question.getByRole("button", { name: "Discard and delete" }).click();
      await rowOf("Plan B").waitFor({ state: "detached" });
      assert.deepEqual(await listedIn("Notes"), []);
      assert.equal(await unsaved(), false);
      assert.equal(readFileSync(notes, "utf8"), "first\nsecond\n");
    } finally {
      await close();
    }
  });

  it("holds a file's edit when another window deletes its project, says why it cannot be saved, and lets it go", async () => {
    const { browser, page, entry, inspector, text, close, notes } = await notesAndOther("first\n");
    try {
      await entry("notes.txt").click();
      await text.waitFor();
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("second\n");

      // A second window of the same program deletes Notes; this one has nothing to ask about there.
      const other = await browser.context.newPage();
      await other.goto(standIns.server.url);
      await pastStartup(other, other.getByTestId("desktop-sidebar"));
      await other.getByRole("button", { name: /^(Project actions for Notes|Notes 的项目操作)$/ }).click();
      await other.getByRole("menuitem", { name: /^(Delete project|删除项目)$/ }).click();
      await other.getByTestId("confirm-dialog-confirm").click();
      await other.getByTestId("project-row").filter({ hasText: "Notes" }).waitFor({ state: "detached" });
      await other.close();

      // This window learns of it when it reads the list again: the edit stays, and so does its file.
      await createProject(page, "Third");
      await page.getByTestId("project-row").filter({ hasText: "Notes" }).waitFor({ state: "detached" });
      const question = page.getByTestId("confirm-dialog").filter({ hasText: "notes.txt" });
      const refusal = question.getByTestId("unsaved-edit-refusal");
      const save = async () => {
        await question.getByTestId("confirm-dialog-confirm").click();
        await refusal.waitFor();
      };
      // Showing the new project asks about the edit first; a save says why it cannot be done.
      await question
        .getByText("notes.txt in Notes has changes that are not saved. Save them before switching")
        .waitFor();
      await save();
      assert.equal(
        await refusal.textContent(),
        "Notes is no longer one of your projects, so the edit cannot be saved into it. Discard the edit, or keep editing to copy what you need.",
      );
      await shootQuestion(page, "editor-file-project-gone", async () => {
        await page.getByRole("button", { name: /^(New chat in Other|在 Other 中新建会话)$/ }).click();
        await question.waitFor();
        await save();
      });
      await question.getByRole("button", { name: "Keep editing" }).click();
      await question.waitFor({ state: "detached" });

      // Kept, the edit stays in sight, saying why it cannot be saved, for the user to copy from.
      const why =
        "Notes is no longer one of your projects, so the edit cannot be saved into it. Discard the edit, or keep editing to copy what you need.";
      const gone = page.getByTestId("workspace-file-project-gone");
      assert.equal(await gone.textContent(), why);
      assert.equal(await text.inputValue(), "first\nsecond\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      assert.equal(await heldNotice(page, why), why);
      await shootBoth(page, "editor-file-project-gone-kept");
      await gone.filter({ hasText: why }).waitFor();
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
      assert.equal(readFileSync(notes, "utf8"), "first\n");

      // Closed, the question asks once more; discarded, the edit goes. The file was never written.
      await inspector.getByRole("button", { name: "Close", exact: true }).click();
      await save();
      await question.getByRole("button", { name: "Discard and close" }).click();
      await inspector.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), false);
      assert.equal(readFileSync(notes, "utf8"), "first\n");
    } finally {
      await close();
    }
  });

  it("says why an edit cannot be saved into a project deleted elsewhere, and leaves the choice", async () => {
    const { native, page, project, configPath, stop } = await styleEdited(
      '{\n  "redraw_style_prompt": "Soft watercolour"\n}\n',
    );
    try {
      // Another window deletes Style; this page learns of it when it reads the list again.
      await native.call("project_delete", { projectId: project.id });
      await createProject(page, "Third");
      await page.getByTestId("project-row").filter({ hasText: "Style" }).waitFor({ state: "detached" });
      const question = page.getByTestId("confirm-dialog").filter({ hasText: /Target style prompt|目标风格提示词/ });
      const refusal = question.getByTestId("unsaved-edit-refusal");
      const save = async () => {
        await question.getByTestId("confirm-dialog-confirm").click();
        await refusal.waitFor();
      };
      const switchAndSave = async () => {
        await page.getByRole("button", { name: /^(New chat in Other|在 Other 中新建会话)$/ }).click();
        await question.waitFor();
        await save();
      };
      // Showing the new project asks about the edit first.
      await question.waitFor();
      await save();
      await question
        .getByText("Target style prompt in Style has changes that are not saved. Save them before switching")
        .waitFor();
      assert.equal(
        await refusal.textContent(),
        "Style is no longer one of your projects, so the edit cannot be saved into it. Discard the edit, or keep editing to copy what you need.",
      );
      await shootQuestion(page, "editor-unsaved-project-gone", switchAndSave);
      await refusal.waitFor();
      assert.equal(readFileSync(configPath, "utf8"), '{\n  "redraw_style_prompt": "Soft watercolour"\n}\n');
      await question.getByRole("button", { name: "Discard and switch" }).click();
      await question.waitFor({ state: "detached" });
      // Work counts until the page has let go of the discarded edit's editor
      // and stored what the switch left to store (a chat's draft): a moment,
      // on a busy machine, after the question went.
      await page.waitForFunction(() => !window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork(), null, { timeout: 10_000 });
    } finally {
      await stop();
    }
  });

  it("keeps the drama settings' edit across panels, asks before signing out, and offers a file the agent rewrote", async () => {
    const skills = join(repoRoot, "tests", "fixtures", "skills");
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
    try {
      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
      await switchLanguage(page, "English");
      await page.getByTestId("project-type-picker").getByRole("tab", { name: "ZO Rozav" }).click();
      await createProject(page, "Rain");
      const project = (await native.call("project_list")).find((p) => p.name === "Rain");
      const documentPath = join(project.path, ".mirevak", "project.json");
      await until(() => existsSync(join(project.path, ".mirevak", "workbench.json")), "the drama workspace");
      await page.getByTestId("panel-action-workbench").click();
      await page.getByTestId("drama-settings-toggle").click();
      const style = page.getByTestId("drama-visual-style-input");
      await style.fill("Watercolor");

      // Another panel and back: the edit is where the user left it.
      for (const other of ["panel-action-files", "panel-action-canvas"]) {
        await page.getByTestId(other).first().click();
        await style.waitFor({ state: "detached" });
        await page.getByTestId("panel-action-workbench").first().click();
        assert.equal(await style.inputValue(), "Watercolor");
      }

      // Signing out asks; kept, the user stays signed in with the edit.
      const dialog = page.getByTestId("confirm-dialog");
      const signOut = async () => {
        await page.getByTestId("account-button").click();
        await page.getByTestId("sign-out").click();
      };
      await signOut();
      await dialog
        .getByText(".mirevak/project.json in Rain has changes that are not saved. Save them before signing out?")
        .waitFor();
      await shootQuestion(page, "editor-unsaved-before-sign-out", signOut);
      await dialog.getByRole("button", { name: "Keep editing" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.getByTestId("account-button").waitFor();
      assert.equal(await style.inputValue(), "Watercolor");

      // The agent adds a member and lowers a setting the user never touched,
      // and the panel reads the file again: the edit stays, and the user
      // chooses to write it over the new file, where only what the user
      // changed goes over the agent's values.
      let cap = 6;
      const rewrite = async (note) => {
        const doc = JSON.parse(readFileSync(documentPath, "utf8"));
        cap += 1;
        const config = { ...doc.projectConfig, redraw: { ...doc.projectConfig?.redraw, imageConcurrencyCap: cap } };
        writeFileSync(documentPath, JSON.stringify({ ...doc, projectConfig: config, agentNote: note }, null, 2));
        await page.getByTestId("drama-refresh").click();
      };
      await rewrite("checked");
      await dialog.getByText(".mirevak/project.json was changed by another program").waitFor();
      assert.equal(await style.inputValue(), "Watercolor");
      await shootQuestion(page, "editor-settings-changed-on-disk", () => rewrite(`checked ${Date.now()}`));
      await dialog.getByRole("button", { name: "Overwrite with my edit" }).click();
      await until(() => {
        const saved = JSON.parse(readFileSync(documentPath, "utf8"));
        return saved.agentNote?.startsWith("checked") && JSON.stringify(saved).includes("Watercolor");
      }, "the edit written over the rewritten file, its new member kept");
      const saved = JSON.parse(readFileSync(documentPath, "utf8"));
      assert.equal(saved.projectConfig.redraw.imageConcurrencyCap, cap, "the agent's value of a setting left alone");
      await page.waitForFunction(() => !window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork());
      assert.equal(await dialog.count(), 0);
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("offers the style prompt the agent rewrote under an edit, and writes over it only when asked", async () => {
    // The agent's configuration, with a number lexeme JSON.stringify would not keep.
    const byAgent = (style) =>
      `{\n  "redraw_style_prompt": "${style}",\n  "credit_rate": 1.50,\n  "video_model": "sd2.0-720p"\n}\n`;
    const { page, configPath, stop } = await styleEdited(byAgent("Soft watercolour"));
    try {
      // The agent rewrites the prompt before the user saves: nothing is
      // written over it, and the user is asked.
      const dialog = page.getByTestId("confirm-dialog").filter({ hasText: "project_config.json" });
      let rewrites = 0;
      const rewriteThenSave = async () => {
        rewrites += 1;
        writeFileSync(configPath, byAgent(`Charcoal ${rewrites}`));
        await page.getByTestId("redraw-style-save").click();
      };
      await rewriteThenSave();
      await dialog.getByText("project_config.json was changed by another program").waitFor();
      assert.equal(readFileSync(configPath, "utf8"), byAgent("Charcoal 1"));
      assert.equal(await page.getByTestId("redraw-style-input").inputValue(), "Ink wash");
      await shootQuestion(page, "editor-style-prompt-changed-on-disk", rewriteThenSave);
      await dialog.getByRole("button", { name: "Overwrite with my edit" }).click();
      await page.getByTestId("redraw-style-text").getByText("Ink wash").waitFor();
      // Only the prompt changed: the agent's members keep their values and lexemes.
      const saved = readFileSync(configPath, "utf8");
      assert.match(saved, /"credit_rate": 1\.50/);
      assert.deepEqual(JSON.parse(saved), {
        redraw_style_prompt: "Ink wash",
        credit_rate: 1.5,
        video_model: "sd2.0-720p",
        redraw_style_prompt_confirmation: null,
      });
    } finally {
      await stop();
    }
  });

  it("saves a prompt into folders that do not exist yet and sends its regeneration; a failed save says why", async () => {
    const skills = join(repoRoot, "tests", "fixtures", "skills", "redraw-canvas-flows");
    const native = await startNative({ env: { ...standIns.members.env, MIREVAK_RESOURCE_DIR: skills } });
    const browser = await launchBrowser();
    const relayed = [];
    await installRelayTransport(browser.context, (request, page) => {
      relayed.push(JSON.stringify(request));
      native.relay(request, page);
    });
    try {
      const project = await native.call("project_create", { name: "Fresh", projectType: "redraw" });
      const put = (path, content) => {
        mkdirSync(dirname(join(project.path, path)), { recursive: true });
        writeFileSync(join(project.path, path), typeof content === "string" ? content : JSON.stringify(content));
      };
      // The character is confirmed and has its main picture, which opens its prompt.
      put("project_config.json", { delivery: { videoAspectRatio: "9:16" } });
      put("转绘方案/全剧/asset_confirmation.json", {
        assets: [{ kind: "character", targetName: "林晓", sourceName: "阿晓", episodes: "EP01" }],
      });
      put("目标资产/角色/图片/林晓.png", ONE_PIXEL_PNG);

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await page.getByRole("button", { name: "新建会话", exact: true }).waitFor();
      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat in Fresh" }).click();
      await page.locator("[data-testid=panel-action-workbench][aria-pressed=true]").waitFor();
      await page.getByTestId("panel-action-canvas").click();
      const character = page.locator('[data-testid=redraw-asset-node][data-asset-id="redraw-character:林晓"]');
      await character.waitFor();
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").first());
      const inspector = page.getByTestId("asset-prompt-inspector");
      const editor = inspector.getByTestId("asset-prompt-editor");
      await inspector.locator("[data-testid=asset-prompt-editor]:enabled").waitFor();
      await editor.fill("林晓，正面站立，白衬衫。\n");
      // Closed and opened again, the inspector shows the edit, which the window's close still knows about.
      await inspector.getByTestId("asset-prompt-inspector-close").click();
      await inspector.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => window.__MIREVAK_PAGE_CLOSE__.hasUnsavedWork()), true);
      await pressOnCanvas(character.getByTestId("redraw-open-inspector").first());
      await page.waitForFunction(
        () => document.querySelector('[data-testid="asset-prompt-editor"]')?.value === "林晓，正面站立，白衬衫。\n",
      );
      // Meanwhile a file took the name of the characters' folder: the save
      // fails, and names that folder in the project.
      await replaceFolderWithFile(join(project.path, "目标资产/角色"), "not a folder");
      await inspector.getByTestId("asset-regenerate").click();
      const why = inspector.getByTestId("asset-prompt-error");
      await why.filter({ hasText: /^Save failed: The target path is not a folder: 目标资产\/角色$/ }).waitFor();
      await shootBoth(page, "editor-prompt-save-failed-subfolder");
      // Then the target assets' folder went away and a file took its name.
      await replaceFolderWithFile(join(project.path, "目标资产"), "not a folder");
      await inspector.getByTestId("asset-regenerate").click();
      await why.filter({ hasText: /^Save failed: The target path is not a folder: 目标资产$/ }).waitFor();
      await shootBoth(page, "editor-prompt-save-failed");
      assert.ok(!relayed.some((line) => line.includes("林晓，正面站立")), "nothing is sent while the save failed");

      // The folders missing on the way are made inside the project, and the instruction goes out.
      rmSync(join(project.path, "目标资产"));
      await inspector.getByTestId("asset-regenerate").click();
      const promptFile = join(project.path, "目标资产/角色/林晓_主图生图提示词.txt");
      await fileHolds(promptFile, "林晓，正面站立，白衬衫。\n");
      await until(
        () =>
          relayed.some((line) => line.includes("林晓，正面站立") && !line.includes("project_create_workspace_file")),
        "the regeneration request reaches the agent",
      );
      assert.equal(await why.count(), 0);
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
