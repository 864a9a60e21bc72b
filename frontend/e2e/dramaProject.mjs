// The drama fixture project the canvas flows open: the fixture's script,
// character and scene, two shots in GROUP01, a group video for GROUP02, a
// project aspect ratio and a pickup shot made earlier for GROUP01.
import { cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "./harness.mjs";

export const dramaFixture = join(repoRoot, "tests", "fixtures", "skills", "drama-canvas");

// A 1×1 PNG, enough for the canvases to show a picture.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

/** Writes the project into `root`; `wardrobe` adds a wardrobe picture of 李雷. */
export function writeDramaProject(root, { wardrobe = false } = {}) {
  cpSync(join(dramaFixture, "project"), root, { recursive: true });
  const pictures = ["资产/角色/李雷.png", "资产/场景/街道.png"];
  if (wardrobe) {
    mkdirSync(join(root, "资产", "换装"), { recursive: true });
    pictures.push("资产/换装/EP01_李雷_校服.png");
  }
  for (const picture of pictures) writeFileSync(join(root, picture), PNG);
  const promptFile = join(root, "视频片段/视频提示词/EP01 视频提示词.json");
  const prompts = JSON.parse(readFileSync(promptFile, "utf8"));
  prompts.groups[0].shots = [
    { shot_id: "EP01_SC01", duration: 3, characters: "李雷" },
    { shot_id: "EP01_SC02", duration: 2, characters: "李雷" },
  ];
  writeFileSync(promptFile, JSON.stringify(prompts, null, 2));
  const documentPath = join(root, ".mirevak", "project.json");
  const document = existsSync(documentPath) ? JSON.parse(readFileSync(documentPath, "utf8")) : {};
  mkdirSync(join(root, ".mirevak"), { recursive: true });
  writeFileSync(documentPath, JSON.stringify({ ...document, delivery: { videoAspectRatio: "9:16" } }, null, 2));
  mkdirSync(join(root, "视频片段", "视频", "EP01"), { recursive: true });
  writeFileSync(join(root, "视频片段", "视频", "EP01", "GROUP02_take.mp4"), "mp4");
  mkdirSync(join(root, "补镜头", "EP01"), { recursive: true });
  writeFileSync(join(root, "补镜头", "EP01", "GROUP01_补镜头02.mp4"), "");
}
