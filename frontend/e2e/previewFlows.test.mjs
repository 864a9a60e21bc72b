// File previews against the real native side: a text file and a JSON file
// are edited and saved byte for byte, a DOCX, a picture and a video are
// shown (the video seeks), and an agent-written HTML page runs sandboxed:
// its script cannot reach the page, yet its copy button copies through the
// message bridge.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  screenshotBothThemes,
  serveAdmittedAssets,
  servePageAndMembers,
  signInToDesktop,
  startNative,
} from "./harness.mjs";

const skip = nativeFlowSkip();
const shots = artifactsDir();

/** A DOCX with one paragraph, as a word processor writes the parts that matter. */
function writeDocx(file, text) {
  const script = `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>' + sys.argv[2] + '</w:t></w:r></w:p></w:body></w:document>')
`;
  execFileSync("python3", ["-c", script, file, text]);
}

const GALLERY = `<!doctype html><html><head><title>Styles</title></head><body>
<button id="copy" data-copy-style="水墨 ink wash">Copy style</button>
<div id="copyStatus" data-visible="false"></div>
<pre id="probe">not run</pre>
<script>
  const out = [];
  const attempt = (name, fn) => { try { fn(); out.push(name + ":reached"); } catch { out.push(name + ":blocked"); } };
  attempt("parent", () => window.parent.document.title);
  attempt("bridge", () => window.parent.__MIREVAK_TRANSPORT__.send({ id: 1, cmd: "project_delete", args: {} }));
  attempt("storage", () => window.localStorage.length);
  document.getElementById("probe").textContent = out.join(" ");
</script></body></html>`;

/** Waits until a saved file holds `expected` (the save answers after the button turns busy). */
async function fileHolds(path, expected) {
  for (let i = 0; i < 100 && readFileSync(path, "utf8") !== expected; i++)
    await new Promise((ok) => setTimeout(ok, 100));
  assert.equal(readFileSync(path, "utf8"), expected);
}

describe("file previews against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("edits and saves text, shows JSON, previews DOCX, picture and video, and sandboxes agent HTML", async () => {
    mkdirSync(shots, { recursive: true });
    const native = await startNative({ env: standIns.members.env });
    const assets = await serveAdmittedAssets();
    const browser = await launchBrowser();
    try {
      const seen = [];
      await installRelayTransport(browser.context, (request, page) => {
        seen.push(request);
        if (request.cmd === "project_allow_asset_file") assets.allow(request.args.path);
        native.relay(request, page);
      });
      await assets.pointPageAt(browser.context);

      const project = await native.call("project_create", { name: "Previews" });
      const dir = project.path;
      writeFileSync(join(dir, "plan.txt"), "first line\n");
      writeFileSync(join(dir, "storyboard.json"), '{\n  "name": "clip",\n  "ratio": 1.0\n}');
      // Large enough that the viewer's worker holds it: one rare key deep inside.
      const shotList = Array.from({ length: 3000 }, (_, i) => ({ id: `shot-${i}`, prompt: "harbour at dawn" }));
      shotList[2400].needle = "lighthouse";
      writeFileSync(join(dir, "shot_table.json"), JSON.stringify(shotList));
      writeDocx(join(dir, "brief.docx"), "Storyboard brief for episode one");
      writeFileSync(join(dir, "broken.docx"), "not a zip archive");
      // Where the drama workflow writes its style gallery, which a reply names by its file name.
      const galleryDir = join(dir, "mirevak-output", "drama-gen", "visual-style-gallery");
      mkdirSync(galleryDir, { recursive: true });
      writeFileSync(join(galleryDir, "visual-style-gallery.html"), GALLERY);
      const ffmpeg = (...args) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args]);
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=1", "-frames:v", "1", join(dir, "picture.png"));
      ffmpeg(
        ...["-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "4"],
        ...["-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", join(dir, "clip.mp4")],
      );
      const conversation = await native.call("conversation_create", { projectId: project.id, title: "Files" });
      await native.call("conversation_append_message", {
        conversationId: conversation.id,
        role: "assistant",
        content: [
          "Here are the files:",
          "- [notes](plan.txt)",
          "- [data](storyboard.json)",
          "- [shots](shot_table.json)",
          "- [brief](brief.docx)",
          "- [broken](broken.docx)",
          "- [picture](picture.png)",
          "- [clip](clip.mp4)",
          "- [visual-style-gallery.html](visual-style-gallery.html)",
        ].join("\n"),
      });

      const page = await browser.context.newPage();
      await page.goto(standIns.server.url);
      await signInToDesktop(page);
      await page.getByTestId("project-row").filter({ hasText: "Previews" }).click();
      await page.getByTestId("project-conversation-row").filter({ hasText: "Files" }).click();
      const message = page.getByTestId("message-text");
      const inspector = page.getByTestId("workspace-inspector");
      const openLink = async (name, path) => {
        await message.getByText(name, { exact: true }).click();
        await inspector.getByTestId("workspace-inspector-path").filter({ hasText: path }).waitFor();
      };

      // A text file: what is typed is what is saved.
      await openLink("notes", "plan.txt");
      const text = inspector.getByTestId("workspace-inspector-text");
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("second  line\twith tab\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      await fileHolds(join(dir, "plan.txt"), "first line\nsecond  line\twith tab\n");
      // The agent rewrites the file while it is open: saving writes nothing, the typed text stays,
      // and overwriting is the user's choice.
      await text.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("mine");
      writeFileSync(join(dir, "plan.txt"), "the agent's version\n");
      await inspector.getByTestId("workspace-inspector-save").click();
      const conflict = page.getByTestId("confirm-dialog");
      await conflict.getByText("文件已在磁盘上被修改").waitFor();
      assert.equal(readFileSync(join(dir, "plan.txt"), "utf8"), "the agent's version\n");
      assert.equal(await text.inputValue(), "first line\nsecond  line\twith tab\nmine");
      await conflict.getByTestId("confirm-dialog-confirm").click();
      await fileHolds(join(dir, "plan.txt"), "first line\nsecond  line\twith tab\nmine");

      // A large JSON document: the viewer shows it from the worker, and finds in it there.
      await openLink("shots", "shot_table.json");
      const viewer = inspector.locator('[data-testid="json-preview-viewer"][data-virtualized="true"]');
      await viewer.getByTestId("json-preview-line-content").filter({ hasText: "shot-0" }).waitFor();
      await inspector.getByRole("button", { name: /打开搜索|Open search/ }).click();
      await page.keyboard.type("LIGHTHOUSE");
      await inspector
        .getByTestId("workspace-search-count")
        .filter({ hasText: /1 \/ 1|1 of 1/ })
        .waitFor();
      await viewer.locator('[data-testid="workspace-search-match"][data-active="true"]').waitFor();
      await screenshotBothThemes(page, join(shots, "preview-large-json-zh"));
      await inspector.getByTestId("workspace-inspector-close").click();

      // Other JSON opens in the workbench's viewer, read-only, where find works too.
      await openLink("data", "storyboard.json");
      const small = inspector.getByTestId("json-preview-viewer");
      await small.getByTestId("json-preview-line-content").filter({ hasText: "ratio" }).waitFor();
      await inspector.getByTestId("workspace-inspector-mode").filter({ hasText: "只读" }).waitFor();
      assert.equal(await inspector.getByTestId("workspace-inspector-save").count(), 0);
      await inspector.getByRole("button", { name: /打开搜索|Open search/ }).click();
      await page.keyboard.type("RATIO");
      await inspector
        .getByTestId("workspace-search-count")
        .filter({ hasText: /1 \/ 1|1 of 1/ })
        .waitFor();
      await page.keyboard.press("Escape");
      await screenshotBothThemes(page, join(shots, "preview-json-zh"));

      // A DOCX shows its text, read-only.
      await openLink("brief", "brief.docx");
      await inspector
        .getByText("Storyboard brief for episode one")
        .or(inspector.locator("textarea").filter({ hasText: "Storyboard brief" }))
        .first()
        .waitFor();
      assert.match(await inspector.locator("textarea").inputValue(), /Storyboard brief for episode one/);
      // A broken one says why in the page's language.
      await message.getByText("broken", { exact: true }).click();
      await inspector.getByTestId("workspace-inspector-error").filter({ hasText: "DOCX 文件无法打开" }).waitFor();
      await screenshotBothThemes(page, join(shots, "preview-broken-docx-zh"));

      // A picture and a video come through the asset protocol; the video seeks.
      await openLink("picture", "picture.png");
      const picture = inspector.getByTestId("workspace-image");
      await picture.waitFor();
      await page.waitForFunction((el) => el.complete && el.naturalWidth === 320, await picture.elementHandle());
      await openLink("clip", "clip.mp4");
      const video = inspector.getByTestId("workspace-video");
      await video.waitFor();
      const seeked = await video.evaluate(
        (el) =>
          new Promise((ok, fail) => {
            const seek = () => {
              el.addEventListener("seeked", () => ok({ time: el.currentTime, duration: el.duration }), { once: true });
              el.currentTime = 2.5;
            };
            el.addEventListener("error", () => fail(new Error(`video error ${el.error?.code}`)), { once: true });
            if (el.readyState >= 1) seek();
            else el.addEventListener("loadedmetadata", seek, { once: true });
          }),
      );
      assert.ok(Math.abs(seeked.time - 2.5) < 0.2, `seeked to ${seeked.time}`);
      assert.ok(seeked.duration > 3.5);
      await screenshotBothThemes(page, join(shots, "preview-video-zh"));
      await inspector.getByTestId("workspace-inspector-close").click();

      // Agent HTML: sandboxed away from the page, copying only through the bridge.
      await message.getByTestId("html-preview-button").click();
      const frame = page.frameLocator('[data-testid="html-preview-frame"]');
      await frame.locator("#probe").filter({ hasText: "parent:blocked bridge:blocked storage:blocked" }).waitFor();
      await frame.locator("#copy").click();
      await frame.locator('#copyStatus[data-visible="true"]').filter({ hasText: "已复制：水墨 ink wash" }).waitFor();
      assert.deepEqual(
        seen.filter((r) => r.cmd === "copy_text_to_clipboard").map((r) => r.args),
        [{ text: "水墨 ink wash" }],
      );
      assert.ok(!seen.some((r) => r.cmd === "project_delete"), "the frame never reached the bridge");
      // It shows as the right panel beside the chat, which stays in place.
      const panel = page.getByTestId("html-preview-panel");
      await panel.getByTestId("right-panel-title-bar").getByTestId("panel-actions").waitFor();
      assert.equal(await page.getByRole("dialog").count(), 0);
      await message.first().waitFor();
      await screenshotBothThemes(page, join(shots, "preview-html-zh"));
      await page.getByTestId("html-preview-close").click();
      await panel.waitFor({ state: "detached" });

      // The same screens in English.
      await page.getByTestId("account-button").click();
      await page.getByTestId("language-en").click();
      await page.keyboard.press("Escape");
      await openLink("data", "storyboard.json");
      await inspector.getByRole("button", { name: /打开搜索|Open search/ }).click();
      await page.keyboard.type("clip");
      await inspector.getByTestId("workspace-search-count").filter({ hasText: "1 of 1" }).waitFor();
      await screenshotBothThemes(page, join(shots, "preview-json-en"), { light: "Light", dark: "Dark" });
      await page.keyboard.press("Escape");
      await message.getByText("broken", { exact: true }).click();
      const refusal = inspector.getByTestId("workspace-inspector-error");
      await refusal.filter({ hasText: "The DOCX file cannot be opened" }).waitFor();
      assert.doesNotMatch(await refusal.innerText(), /[\u4e00-\u9fff]/);
      await screenshotBothThemes(page, join(shots, "preview-broken-docx-en"), { light: "Light", dark: "Dark" });
    } finally {
      await browser.close();
      await assets.close();
      await native.stop();
    }
  });
});
