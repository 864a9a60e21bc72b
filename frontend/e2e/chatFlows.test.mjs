// The chat against the real native side, with the scripted fake Codex
// app-server as the system's "codex": a reply streams and is kept, a second
// message waits in the queue and continues, a reload mid-turn recovers the
// live view, a turn can be stopped, a failed turn pauses the queue until the
// user resumes it, and a long conversation pages back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { artifactsDir, createProject, screenshotBothThemes, servePageAndMembers, until } from "./harness.mjs";
import {
  AGENT_WORDS,
  assistantText,
  COMMAND_STARTED,
  fails,
  HANGS,
  openChat,
  PIXEL_PNG,
  pastePicture,
  scenario,
  scriptedChatSkip as skip,
  slowReply,
  TURN_FINALIZED,
  type,
} from "./scriptedChat.mjs";

describe("chat flows against the native side and a scripted agent", { skip }, () => {
  const standIns = servePageAndMembers();

  it("streams a reply, queues a second message that continues, and recovers a reload mid-turn", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await createProject(page, "Harbour");
      let mark = native.mark();
      await type(page, "Write about the harbour");
      // Running: the live status, the agent's words so far and the command it ran, and the stop button.
      await native.waitForEvent(COMMAND_STARTED, mark);
      await page.getByTestId("live-turn-status").waitFor();
      await page.getByTestId("activity-row").getByText("ls -la").waitFor();
      await page.getByTestId("chat-composer-stop").waitFor();
      await type(page, "And a second scene");
      await page.getByTestId("queued-draft").getByText("And a second scene").waitFor();
      mark = native.mark();
      play.release("reply");
      // The first turn finishes; the queued message becomes the next turn and finishes too.
      const first = await native.waitForEvent(TURN_FINALIZED, mark);
      await native.waitForEvent((e) => TURN_FINALIZED(e) && e.payload.taskId !== first.payload.taskId, mark);
      await page.getByTestId("queued-draft").waitFor({ state: "detached" });
      await page.getByTestId("chat-composer-send").waitFor();
      await page.locator('[data-streaming="true"]').waitFor({ state: "detached" });
      const users = await page.getByTestId("user-message").allTextContents();
      assert.deepEqual(users, ["Write about the harbour", "And a second scene"]);
      // Both ran on the gateway's model.
      assert.deepEqual(
        play.submits.map((input) => input.modelConfig?.modelName),
        ["dev-model", "dev-model"],
      );
      assert.equal(await assistantText(page).locator("strong").textContent(), "harbour");
      await page.getByTestId("activity-group").first().waitFor();
      // The finished chat in both themes, kept beside the build for a look. The account menu takes the
      // focus from the composer, whose draft is then flushed with nothing new to save: the next turn's
      // draft saves must still run (they once spun the page forever).
      await screenshotBothThemes(page, join(artifactsDir(), "chat"));

      // A reload while the next turn streams shows the same turn again, once.
      writeFileSync(play.file, scenario(slowReply(play.cue("third"))));
      mark = native.mark();
      await type(page, "Third");
      await native.waitForEvent(COMMAND_STARTED, mark);
      await page.getByTestId("chat-composer-stop").waitFor();
      await page.reload();
      // While the reloaded page joins the stored projection with the live
      // events, the running command may show twice for a moment; it settles
      // to one.
      const runningCommand = page.locator('[data-testid="activity-group"][data-completed="false"]').getByText("ls -la");
      await until(async () => (await runningCommand.count()) === 1, "the running command shown once");
      mark = native.mark();
      play.release("third");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("chat-composer-send").waitFor();
      await page.locator('[data-streaming="true"]').waitFor({ state: "detached" });
      const afterReload = await page.getByTestId("user-message").allTextContents();
      assert.deepEqual(afterReload, ["Write about the harbour", "And a second scene", "Third"]);
      assert.match(await assistantText(page).textContent(), /harbour/);
    } finally {
      await chat.close();
    }
  });

  it("sends a message typed before any project once the project exists, and a drama turn carries its skill", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      play.release("reply");
      // No project yet: the send asks for one and goes out once it exists.
      await type(page, "Before any project");
      await page.getByTestId("create-project-dialog").waitFor();
      await page.locator('input[name="projectName"]').fill("Fresh");
      let mark = native.mark();
      await page.getByTestId("create-project-confirm").click();
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("user-message").getByText("Before any project").waitFor();
      await page.getByTestId("assistant-message").getByText("harbour").waitFor();
      assert.equal(play.submits.length, 1);
      assert.deepEqual(play.submits[0].selectedSkills, []);
      assert.equal(await page.getByTestId("chat-composer-input").inputValue(), "");

      // A drama project's new chat sends the drama workflow, and its agent gets the drama skill.
      await native.call("project_create", {
        name: "Drama",
        projectType: "drama-gen",
        workflowSkillPath: "drama-gen/SKILL.md",
        workflowSkillPaths: ["drama-gen/SKILL.md"],
      });
      // A thread of its own: one agent thread belongs to one conversation.
      writeFileSync(play.file, scenario(slowReply(play.cue("reply"))).replaceAll("thread-1", "thread-2"));
      await page.reload();
      const row = page.getByTestId("project-row").filter({ hasText: "Drama" });
      await row.getByRole("button", { name: /Drama/ }).last().click();
      mark = native.mark();
      await type(page, "Write the first episode");
      await native.waitForEvent(TURN_FINALIZED, mark);
      const submitted = play.submits.at(-1);
      assert.equal(submitted.content, "Write the first episode");
      assert.equal(submitted.workflowSkillPath, "drama-gen/SKILL.md");
      assert.deepEqual(submitted.selectedSkills, [{ name: "drama-gen", path: "agent-skills/drama-gen/SKILL.md" }]);
      const turnStart = readFileSync(play.record, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
        .filter((entry) => entry.kind === "stdin")
        .map((entry) => JSON.parse(entry.line))
        .find(
          (message) =>
            message.method === "turn/start" &&
            message.params.input.some((item) => item.text === "Write the first episode"),
        );
      const skills = turnStart.params.input.filter((item) => item.type === "skill");
      assert.deepEqual(
        skills.map((item) => item.name),
        ["drama-gen"],
      );
      assert.match(skills[0].path, /drama-gen[\\/]SKILL\.md$/);
    } finally {
      await chat.close();
    }
  });

  it("stops a turn, pauses the queue after a failed turn and resumes it", async () => {
    const play = {};
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      writeFileSync(play.file, scenario(HANGS));
      await createProject(page, "Stops");
      let mark = native.mark();
      await type(page, "Run forever");
      await native.waitForEvent(AGENT_WORDS, mark);
      await page.locator('[data-streaming="true"]').getByText("partial answer").waitFor();
      mark = native.mark();
      await page.getByTestId("chat-composer-stop").click();
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("chat-composer-send").waitFor();
      await page.getByTestId("assistant-message").getByText("partial answer").waitFor();

      writeFileSync(play.file, scenario(fails(play.cue("failure"))));
      mark = native.mark();
      await type(page, "This one fails");
      await native.waitForEvent(AGENT_WORDS, mark);
      await page.locator('[data-streaming="true"]').getByText("half").waitFor();
      await type(page, "Waits for the failure");
      await page.getByTestId("queued-draft").getByText("Waits for the failure").waitFor();
      mark = native.mark();
      play.release("failure");
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.locator('[data-testid="queued-draft"][data-status="paused"]').waitFor();
      play.release("reply");
      writeFileSync(play.file, scenario(slowReply(play.cue("reply"))));
      mark = native.mark();
      await page.getByTestId("queued-draft-resume").click();
      await native.waitForEvent(TURN_FINALIZED, mark);
      await page.getByTestId("queued-draft").waitFor({ state: "detached" });
      await page.getByTestId("assistant-message").getByText("harbour").last().waitFor();
    } finally {
      await chat.close();
    }
  });

  it("attaches a pasted picture and sends it with the message once a model is listed", async () => {
    const play = { gatewayDown: true };
    const chat = await openChat(standIns, play);
    const { page, native } = chat;
    try {
      await createProject(page, "Pictures");
      const paste = () => pastePicture(page);
      // A second paste of a picture with the same name keeps the first one's file.
      await paste();
      await page.locator('[data-testid="composer-attachment"][data-kind="image"]').waitFor();
      await paste();
      await page.locator('[data-testid="composer-attachment"][data-kind="image"]').nth(1).waitFor();
      const project = (await native.call("project_list")).find((p) => p.name === "Pictures");
      for (const name of ["image.png", "image (1).png"])
        assert.equal(readFileSync(join(project.path, name)).toString("base64"), PIXEL_PNG);
      // The tile shows the thumbnail the native side made of it.
      assert.equal(
        await page.getByRole("img", { name: "image (1).png" }).getAttribute("src"),
        `data:image/png;base64,${PIXEL_PNG}`,
      );

      // Project files opens the right panel beside the chat, with the actions in its own title bar.
      await page.getByTestId("panel-action-files").click();
      await page.getByTestId("right-panel-title-bar").getByTestId("panel-action-files").waitFor();
      await page.getByTestId("project-files-panel").getByText("Pictures", { exact: true }).waitFor();
      await page.screenshot({ path: join(artifactsDir(), "composer-panel.png") });
      await page.getByTestId("right-panel-title-bar").getByTestId("panel-action-files").click();
      await page.getByTestId("right-panel").waitFor({ state: "detached" });

      play.release("reply");
      // The gateway listed no model: the send stops at a dialog whose retry asks for the list again.
      await type(page, "Describe @image2 please");
      const dialog = page.getByTestId("confirm-dialog");
      await dialog.getByText("暂无可用的网关模型").waitFor();
      assert.equal(play.submits.length, 0);
      play.gatewayDown = false;
      await dialog.getByTestId("confirm-dialog-confirm").click();
      await dialog.waitFor({ state: "detached" });
      await page.getByTestId("composer-model-select").filter({ hasText: "Dev Model" }).waitFor();
      await page.getByTestId("chat-composer-input").press("Enter");
      await page.getByTestId("user-message").getByText("Describe @image2 please").waitFor();
      assert.equal(play.submits[0].modelConfig?.modelName, "dev-model");
      assert.equal(await page.getByTestId("composer-attachment").count(), 0);
      const metadata = execFileSync("sqlite3", [
        join(native.home, "mirevakvorn", "mirevakvorn.sqlite"),
        "SELECT metadata_json FROM messages WHERE role = 'user'",
      ]).toString();
      const sent = JSON.parse(metadata.trim()).attachments.map((a) => a.path);
      assert.deepEqual(sent, ["image.png", "image (1).png"]);
    } finally {
      await chat.close();
    }
  });

  it("pages back through a 2,000-message conversation", async () => {
    const chat = await openChat(standIns, {});
    const { page, native } = chat;
    try {
      const project = await native.call("project_create", { name: "Long" });
      const conversation = await native.call("conversation_create", { projectId: project.id, title: "Long chat" });
      // One transaction through the database file, as a long-used store would hold them.
      const rows = Array.from({ length: 2000 }, (_, i) => {
        const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
        return `('seed-${i}','${conversation.id}','${i % 2 ? "assistant" : "user"}','message ${i}','{}','${at}')`;
      });
      execFileSync("sqlite3", [join(native.home, "mirevakvorn", "mirevakvorn.sqlite")], {
        input: `PRAGMA busy_timeout=5000; BEGIN; INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at) VALUES ${rows.join(",")}; COMMIT;`,
      });
      await page.reload();
      await page.getByTestId("desktop-sidebar").waitFor();
      await page.getByTestId("project-row").filter({ hasText: "Long" }).click();
      await page.getByTestId("project-conversation-row").filter({ hasText: "Long chat" }).click();
      await page.getByText("message 1999").waitFor();
      const region = page.getByTestId("conversation-scroll-region");
      const first = page.getByTestId("user-message").filter({ hasText: /^message 0$/ });
      await region.hover();
      // Each wheel at the top loads one older page and keeps the row the user looked at in place;
      // the next wheel comes once that page is in. With none left, a wheel shows the first message.
      const transcript = page.getByTestId("chat-transcript");
      const rowCount = () => transcript.evaluate((el) => Number(el.dataset.rowCount));
      while ((await transcript.getAttribute("data-older-messages")) === "more") {
        const before = await rowCount();
        await page.mouse.wheel(0, -100000);
        await page.waitForFunction((n) => {
          const shown = document.querySelector('[data-testid="chat-transcript"]');
          return shown?.dataset.olderMessages !== "loading" && Number(shown?.dataset.rowCount) > n;
        }, before);
      }
      assert.equal(await transcript.getAttribute("data-older-messages"), "none");
      await page.mouse.wheel(0, -100000);
      await first.waitFor();
    } finally {
      await chat.close();
    }
  });
});
