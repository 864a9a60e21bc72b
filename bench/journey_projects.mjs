// The projects the memory benches' journey goes through, made through the
// native side's own commands.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { writeDramaProject } from "../frontend/e2e/dramaProject.mjs";

/** The plain, drama and redraw projects of the journey, as the agent would have left them. */
export async function prepareProjects(native) {
  const plain = await native.call("project_create", { name: "Plain" });
  await native.call("conversation_create", {
    projectId: plain.id,
    title: "Plain chat",
  });
  const drama = await native.call("project_create", {
    name: "Drama",
    projectType: "drama-gen",
    workflowSkillPath: "drama-gen/SKILL.md",
    workflowSkillPaths: ["drama-gen/SKILL.md"],
  });
  writeDramaProject(drama.path, { wardrobe: true });
  await native.call("project_create", {
    name: "Redraw",
    projectType: "redraw",
  });
}

/** The files the previews show: a text, a JSON table, an HTML page, a picture and a video, in `dir`. */
export function writePreviewFiles(dir) {
  writeFileSync(join(dir, "plan.txt"), "first line\n".repeat(200));
  const shots = Array.from({ length: 3000 }, (_, i) => ({
    id: `shot-${i}`,
    prompt: "harbour at dawn",
  }));
  writeFileSync(join(dir, "shot_table.json"), JSON.stringify(shots));
  writeFileSync(
    join(dir, "gallery.html"),
    "<!doctype html><h1>Gallery</h1><script>document.body.append('ran')</script>",
  );
  const ffmpeg = (...args) =>
    execFileSync("ffmpeg", [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      ...args,
    ]);
  ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=640x360:rate=1",
    "-frames:v",
    "1",
    join(dir, "picture.png"),
  );
  ffmpeg(
    ...["-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "4"],
    ...[
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-movflags",
      "+faststart",
      join(dir, "clip.mp4"),
    ],
  );
}

/** A project whose conversation "Files" links a text, a JSON table, a picture, a video and an HTML page. */
export async function preparePreviews(native) {
  const files = await native.call("project_create", { name: "Previews" });
  writePreviewFiles(files.path);
  const conversation = await native.call("conversation_create", {
    projectId: files.id,
    title: "Files",
  });
  await native.call("conversation_append_message", {
    conversationId: conversation.id,
    role: "assistant",
    content: [
      "Here are the files:",
      "- [notes](plan.txt)",
      "- [shots](shot_table.json)",
      "- [picture](picture.png)",
      "- [clip](clip.mp4)",
      "- [gallery.html](gallery.html)",
    ].join("\n"),
  });
}

/** A conversation `title` in the project named `projectName`. */
export async function addConversation(native, projectName, title) {
  const listed = await native.call("project_list", {});
  const project = (Array.isArray(listed) ? listed : listed.projects).find(
    (p) => p.name === projectName,
  );
  await native.call("conversation_create", { projectId: project.id, title });
}
