// The files panel of an All-in-One project against the real native side with
// the scripted agent: what the agent writes during a turn shows once the turn
// settles, without leaving the project, and a file copied in from elsewhere
// shows after the panel's refresh. The desktop's bars keep one line down to
// the window's smallest width, and the settings dialog covers a video that
// plays in the panel. Looked at in both themes and languages.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  openProject,
  repoRoot,
  resizeWindow,
  screenshotBothThemes,
  servePageAndMembers,
  settleAnimations,
  switchLanguage,
  switchTheme,
  withSidebar,
} from "./harness.mjs";
import { newChatIn, openChat, scriptedChatSkip as skip, TURN_FINALIZED, type } from "./scriptedChat.mjs";

/** The window back at its usual size with the sidebar shown, where the theme and language switches are. */
async function wideWithSidebar(page) {
  await resizeWindow(page, 1280, 800);
  if (!(await page.getByTestId("account-button").isVisible())) await withSidebar(page);
}

const THEMES = { zh: { light: "浅色", dark: "深色" }, en: { light: "Light", dark: "Dark" } };

describe("the files panel of an All-in-One project", { skip }, () => {
  const standIns = servePageAndMembers();

  it("shows what a turn wrote once it settles, and what was copied in after a refresh", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      const project = await native.call("project_create", { name: "Harbour" });
      await page.reload();
      await page.getByTestId("desktop-sidebar").waitFor();
      await newChatIn(page, "Harbour");
      await page.getByTestId("panel-action-files").first().click();
      const tree = page.getByTestId("project-files-tree-scroll-region");
      await page.getByText("暂无可浏览的项目文件。").waitFor();

      // The agent writes a file while its turn runs; the panel shows it once the turn has settled.
      const mark = native.mark();
      await type(page, "Write the plan");
      await page.getByTestId("live-turn-status").waitFor();
      mkdirSync(join(project.path, "notes"), { recursive: true });
      writeFileSync(join(project.path, "notes", "plan.md"), "# Plan\n");
      play.release("reply");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await tree.getByText("notes").waitFor();
      await tree.getByText("notes").click();
      await tree.getByText("plan.md").waitFor();

      // A file copied in from another program shows after the panel's refresh.
      writeFileSync(join(project.path, "copied-in.txt"), "from elsewhere\n");
      await page.getByTestId("project-files-refresh").click();
      await tree.getByText("copied-in.txt").waitFor();

      const shots = artifactsDir();
      mkdirSync(shots, { recursive: true });
      for (const language of ["zh", "en"]) {
        if (language === "en") await switchLanguage(page, "English");
        await page.mouse.move(0, 0);
        await page.getByTestId("project-files-refresh").hover();
        await page.getByRole("tooltip").waitFor();
        await screenshotBothThemes(page, join(shots, `files-panel-refresh-${language}`), THEMES[language]);
        await page.mouse.move(0, 0);
      }
    } finally {
      await chat.close();
    }
  });

  it("keeps the bars on one line at any width and a playing video under the settings dialog", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    const shots = artifactsDir();
    mkdirSync(shots, { recursive: true });
    try {
      const project = await native.call("project_create", {
        name: "雨夜",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      mkdirSync(join(project.path, "视频片段"), { recursive: true });
      copyFileSync(
        join(repoRoot, "tests", "fixtures", "media", "clip-red.webm"),
        join(project.path, "视频片段", "clip.webm"),
      );
      // A conversation with a long title (made with it: no title is generated over it), with the files
      // panel open beside the chat, leaves the bars little room.
      const longTitle = "A rainy night at the harbour, the first episode of a long story";
      await native.call("conversation_create", {
        projectId: project.id,
        title: longTitle,
        workflowSkillPath: "drama-gen/SKILL.md",
      });
      await page.reload();
      await page.getByTestId("desktop-sidebar").waitFor();
      await openProject(page, "雨夜");
      await page.getByTestId("project-conversation-row").filter({ hasText: longTitle }).click();
      await page.getByTestId("conversation-title").filter({ hasText: longTitle }).waitFor();
      play.release("reply");
      const mark = native.mark();
      await type(page, "写一部关于港口夜雨的短剧第一集");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("conversation-project-type").waitFor();
      await page.getByTestId("panel-action-files").first().click();
      await page.getByTestId("project-files-panel").waitFor();

      // Each bar is one line: its pieces share one row, none taller than a line of its text.
      const oneLine = async (width) => {
        const rows = await page.evaluate(() => {
          const heights = (selector) =>
            [...document.querySelectorAll(selector)].map((el) => Math.round(el.getBoundingClientRect().height));
          return {
            chip: heights('[data-testid="conversation-project-type"]'),
            title: heights('[data-testid="conversation-title"]'),
            titleBar: heights('[data-testid="conversation-title-bar"]'),
            windowBar: heights('[data-testid="window-title-bar"]'),
            toolbar: heights(".agent-composer-toolbar"),
            selects: heights(".agent-composer-select-value"),
            // The panel's actions floating over the title bar's corner (no room for the panel) cover none of it.
            overlap: (() => {
              const floating = document.querySelector('[data-testid="collapsed-workspace-panel-actions"]');
              if (!floating) return [0];
              const left = floating.getBoundingClientRect().left;
              const bar = document.querySelector('[data-testid="conversation-title-bar"]');
              return [...bar.children].map((child) =>
                Math.max(0, Math.round(child.getBoundingClientRect().right - left)),
              );
            })(),
          };
        });
        for (const [bar, heights] of Object.entries(rows)) {
          const most = bar === "overlap" ? 0 : bar === "titleBar" || bar === "windowBar" ? 44 : 32;
          assert.ok(heights.length > 0 && heights.every((h) => h <= most), `${bar} at ${width}px: ${heights}`);
        }
      };
      for (const language of ["zh", "en"]) {
        if (language === "en") {
          await wideWithSidebar(page);
          await switchLanguage(page, "English");
        }
        for (const theme of ["light", "dark"]) {
          // The theme is switched where the sidebar shows; the narrowest window keeps it folded away.
          await wideWithSidebar(page);
          await switchTheme(page, theme, THEMES[language][theme]);
          for (const [width, height] of [
            [900, 720],
            [400, 600],
          ]) {
            await resizeWindow(page, width, height);
            await oneLine(width);
            await page.screenshot({ path: join(shots, `bars-${width}-${language}-${theme}.png`) });
          }
        }
      }
      await wideWithSidebar(page);
      await switchLanguage(page, "中文");

      // A video playing in the panel stays under the settings dialog's backdrop.
      const tree = page.getByTestId("project-files-tree-scroll-region");
      await tree.getByText("视频片段").click();
      await tree.getByText("clip.webm").click();
      const video = page.getByTestId("workspace-video");
      await video.evaluate(async (element) => {
        element.muted = true;
        element.loop = true;
        await element.play();
      });
      for (const language of ["zh", "en"]) {
        if (language === "en") await switchLanguage(page, "English");
        for (const theme of ["light", "dark"]) {
          await switchTheme(page, theme, THEMES[language][theme]);
          await page.getByTestId("account-button").click();
          await page.getByTestId("open-settings").click();
          await page.getByTestId("settings-dialog").waitFor();
          await settleAnimations(page);
          // What lies at the video's centre is the dialog's layer, not the video.
          const box = await video.boundingBox();
          const top = await page.evaluate(
            ({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-testid="workspace-video"]') === null,
            { x: box.x + box.width / 2, y: box.y + box.height / 2 },
          );
          assert.ok(top, "the dialog's layer is over the video");
          assert.equal(await video.evaluate((element) => element.paused), false);
          await page.screenshot({ path: join(shots, `video-under-settings-${language}-${theme}.png`) });
          await page.keyboard.press("Escape");
          await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
        }
      }
    } finally {
      await chat.close();
    }
  });
});
