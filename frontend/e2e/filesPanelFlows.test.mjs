// The files panel of an All-in-One project against the real native side with
// the scripted agent: what the agent writes during a turn shows once the turn
// settles, without leaving the project, and a file copied in from elsewhere
// shows after the panel's refresh. Looked at in both themes and languages.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { artifactsDir, screenshotBothThemes, servePageAndMembers, switchLanguage } from "./harness.mjs";
import { newChatIn, openChat, scriptedChatSkip as skip, TURN_FINALIZED, type } from "./scriptedChat.mjs";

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
});
