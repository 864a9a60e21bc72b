// Project types as the composer and the transcript show them, against the
// real native side with the scripted agent: a legacy redraw project and a
// drama project (known by its files alone) keep their own type in the
// composer's picker, also when the user had chosen All-in-One before; a
// running turn shows its header under the prompt and the thinking row last,
// with the seconds in the page's language; a project name too long for a
// folder is told in the page's language before anything is made. Each is
// looked at in both themes and both languages.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  screenshotBothThemes,
  servePageAndMembers,
  settleAnimations,
  switchLanguage,
  until,
} from "./harness.mjs";
import {
  completed,
  delta,
  newChatIn,
  openChat,
  scenario,
  scriptedChatSkip as skip,
  TURN_FINALIZED,
  turnEvent,
  type,
} from "./scriptedChat.mjs";

const THEMES = { zh: { light: "浅色", dark: "深色" }, en: { light: "Light", dark: "Dark" } };

/** Screenshots at `<name>-<language>-<theme>.png`, in Chinese and then in English; Chinese again after. */
async function shootAll(page, name) {
  const shots = artifactsDir();
  mkdirSync(shots, { recursive: true });
  for (const language of ["zh", "en"]) {
    if (language === "en") await switchLanguage(page, "English");
    await screenshotBothThemes(page, join(shots, `${name}-${language}`), THEMES[language]);
  }
  await switchLanguage(page, "中文");
}

const typeLabel = (page) => page.getByTestId("composer-project-type-select");

// A command that runs until the cue, with no reply text yet: the turn shows only its header and the thinking row.
const thinkingTurn = (cue) =>
  `send ${JSON.stringify({
    method: "item/started",
    params: { threadId: "thread-1", turnId: "$TURN", item: { type: "commandExecution", id: "c1", command: "ls" } },
  })}\n` +
  `wait-file ${cue}\n` +
  delta("Done.") +
  completed("completed");

describe("project types in the composer and the transcript", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps a legacy or drama project's type in the composer, before and after the first send", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await native.call("project_create", { name: "旧片", projectType: "drama-localization" });
      const drama = await native.call("project_create", { name: "雨夜" });
      mkdirSync(join(drama.path, ".mirevak"), { recursive: true });
      writeFileSync(join(drama.path, ".mirevak", "workbench.json"), "{}");
      await page.reload();
      await page.getByTestId("desktop-sidebar").waitFor();

      // The user chooses All-in-One for a chat outside any project.
      await page.getByTestId("project-type-picker").getByRole("tab", { name: "全能模式" }).click();
      await typeLabel(page).filter({ hasText: "全能模式" }).waitFor();

      await newChatIn(page, "旧片");
      await typeLabel(page).filter({ hasText: "旧版转绘模式" }).waitFor();
      await shootAll(page, "project-type-legacy-new-chat");

      await newChatIn(page, "雨夜");
      // The folder's index tells the page that this is a drama project.
      await typeLabel(page).filter({ hasText: "voz" }).waitFor();
      play.release("reply");
      const mark = native.mark();
      await type(page, "写第一集");
      await native.waitForEvent(TURN_FINALIZED, mark);
      assert.equal(play.submits.at(-1).workflowSkillPath, "drama-gen/SKILL.md");
      await page.getByTestId("conversation-project-type").filter({ hasText: "voz" }).waitFor();
      assert.equal((await typeLabel(page).textContent()).trim(), "voz");
      await shootAll(page, "project-type-drama-conversation");

      // A project made from the sidebar while the drama conversation is open takes none of its type.
      await page.getByTestId("sidebar-new-project").click();
      await page.locator('input[name="projectName"]').fill("新片");
      await page.getByTestId("create-project-confirm").click();
      await page.getByTestId("create-project-dialog").waitFor({ state: "detached" });
      const made = (await native.call("project_list")).find((p) => p.name === "新片");
      await typeLabel(page).filter({ hasText: "全能模式" }).waitFor();
      assert.equal(await typeLabel(page).isDisabled(), false);
      await page.getByTestId("project-type-picker").waitFor();
      // Its files are known (the tree shows), and nothing prepared a drama folder for it.
      await page.getByTestId("panel-action-files").first().click();
      await page.getByTestId("project-files-tree-scroll-region").waitFor();
      await until(
        () => play.calls.some((c) => c.cmd === "project_collect_workspace_index" && c.args.projectId === made.id),
        "the new project's index",
      );
      await page.getByText("暂无可浏览的项目文件。").waitFor();
      assert.deepEqual(
        play.calls.filter((c) => c.cmd === "project_ensure_drama_workspace" && c.args.projectId === made.id),
        [],
      );
      assert.equal(existsSync(join(made.path, ".mirevak", "project.json")), false);
      await typeLabel(page).filter({ hasText: "全能模式" }).waitFor();
      await shootAll(page, "project-type-made-beside-drama-conversation");
    } finally {
      await chat.close();
    }
  });

  it("shows a running turn's header under the prompt and the thinking row last, in the page's language", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      writeFileSync(play.file, scenario(thinkingTurn(play.cue("thinking"))));
      await native.call("project_create", { name: "Thinks" });
      await page.reload();
      await page.getByTestId("desktop-sidebar").waitFor();
      await newChatIn(page, "Thinks");
      const mark = native.mark();
      await type(page, "List the files");
      await native.waitForEvent(turnEvent("item/started"), mark);
      const live = page.getByTestId("live-turn-status");
      await live.filter({ hasText: /处理中 \d+ 秒/ }).waitFor();
      // The header follows the prompt; the thinking row comes after everything
      // else, the command's group between them once the page has drawn it.
      const rowKeys = () =>
        page.getByTestId("transcript-row").evaluateAll((rows) => rows.map((row) => row.dataset.rowKey));
      const promptOf = (keys) => keys.findIndex((key) => key !== "paging-status" && !key.startsWith("live-"));
      const keys = await until(async () => {
        const shown = await rowKeys();
        return shown.length > promptOf(shown) + 3 && shown;
      }, "the command's group between the header and the thinking row");
      const prompt = promptOf(keys);
      assert.equal(keys[prompt + 1], "live-codex-turn-status");
      assert.equal(keys.at(-1), "live-codex-turn-thinking");
      await switchLanguage(page, "English");
      await live.filter({ hasText: /Processing \d+s/ }).waitFor();
      await switchLanguage(page, "中文");
      await shootAll(page, "transcript-running-turn");
      const done = native.mark();
      play.release("thinking");
      await native.waitForEvent(TURN_FINALIZED, done);
      await page.getByTestId("assistant-message").getByText("Done.").waitFor();
      assert.equal(await page.getByTestId("thinking-status").count(), 0);
    } finally {
      await chat.close();
    }
  });

  it("tells a project name too long for a folder before anything is made", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page } = chat;
    const told = {
      zh: "项目名称最多 60 个字符，因为它也是项目文件夹的名称。",
      en: "A project name can be at most 60 characters long, as it also names the project's folder.",
    };
    try {
      // The dialog covers the account menu: each picture sets the language and theme first, then opens it.
      for (const language of ["zh", "en"]) {
        if (language === "en") await switchLanguage(page, "English");
        for (const theme of ["light", "dark"]) {
          await page.getByTestId("account-button").click();
          await page.getByRole("button", { name: THEMES[language][theme] }).click();
          await page.keyboard.press("Escape");
          await page.waitForFunction((n) => document.documentElement.classList.contains(n), theme);
          await settleAnimations(page);
          await page.getByTestId("sidebar-new-project").click();
          const name = language === "zh" ? "很长的项目名称".repeat(18) : "A very long project name ".repeat(5);
          await page.locator('input[name="projectName"]').fill(name.slice(0, 120));
          const alert = page.getByTestId("create-project-dialog").getByRole("alert");
          assert.equal(await alert.textContent(), told[language]);
          assert.equal(await page.getByTestId("create-project-confirm").isDisabled(), true);
          await page.locator('input[name="projectName"]').press("Enter");
          await settleAnimations(page);
          await page.screenshot({ path: join(artifactsDir(), `create-project-long-name-${language}-${theme}.png`) });
          await page.keyboard.press("Escape");
          await page.getByTestId("create-project-dialog").waitFor({ state: "detached" });
        }
      }
      assert.equal(play.calls.filter((c) => c.cmd === "project_create").length, 0);
    } finally {
      await chat.close();
    }
  });
});
