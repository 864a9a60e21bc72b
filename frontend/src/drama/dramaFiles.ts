// Which of a drama project's files hold its configuration and its workbench
// layout, found in the folder's index. The project document wins; older
// projects kept their settings under other names, tried in a fixed order.
import type { WorkspaceEntry } from "../bridge";
import { DRAMA_CONFIG_NAMES, DRAMA_CONFIG_PATHS, PROJECT_DOCUMENT } from "../canvas/documentKeys";
import { fileNameOf, normalizeProjectPath } from "../shared/lib/projectPath";

export const WORKBENCH_DOCUMENT = ".mirevak/workbench.json";

/** Files a prepared drama workspace keeps in its folder. */
const DRAMA_MARKER_FILES = [".mirevak/project.json", ".mirevak/workbench.json", ".mirevak/artifacts.json"];

/** Whether a folder's indexed files include one a prepared drama workspace keeps. */
export function holdsDramaFiles(indexedPaths: readonly string[]): boolean {
  const wanted = new Set(DRAMA_MARKER_FILES);
  return indexedPaths.some((p) => wanted.has(p.replaceAll("\\", "/").replace(/^\.\//, "")));
}

const workbenchPaths = [WORKBENCH_DOCUMENT, ".mirevak/workbench-definition.json", "workbench.json"];

const filesOf = (index: readonly WorkspaceEntry[]) =>
  index.filter((e) => !e.isDir).map((e) => ({ entry: e, lower: normalizeProjectPath(e.path).toLowerCase() }));

/** The index entry that most likely holds the project configuration, or null. */
export function detectConfigEntry(index: readonly WorkspaceEntry[]): WorkspaceEntry | null {
  const files = filesOf(index);
  for (const path of DRAMA_CONFIG_PATHS) {
    const hit = files.find((f) => f.lower === path);
    if (hit) return hit.entry;
  }
  for (const name of DRAMA_CONFIG_NAMES) {
    const hit = files.find((f) => fileNameOf(f.lower) === name);
    if (hit) return hit.entry;
  }
  return (
    files.find((f) => f.lower.endsWith(".json") && f.lower.includes("config") && f.lower.includes("project"))?.entry ??
    null
  );
}

/** The paths read in turn for the configuration; the first that reads is it. */
export function configCandidates(detected: string | null): string[] {
  const all = [PROJECT_DOCUMENT, detected ?? "", ...DRAMA_CONFIG_NAMES].map((p) =>
    normalizeProjectPath(p).replace(/^(?:\.\/)+/, ""),
  );
  return [...new Set(all.filter((p) => p !== ""))];
}

/** The index entry of the workbench layout, or null. */
export function detectWorkbenchEntry(index: readonly WorkspaceEntry[]): WorkspaceEntry | null {
  const files = filesOf(index);
  for (const path of workbenchPaths) {
    const hit = files.find((f) => f.lower === path);
    if (hit) return hit.entry;
  }
  return (
    files.find((f) => f.lower.endsWith(".json") && f.lower.includes("workbench") && f.lower.includes(".mirevak/"))
      ?.entry ?? null
  );
}

/** A text that changes whenever one of `entries` changes size or time. */
export function entriesStamp(entries: ReadonlyArray<WorkspaceEntry | undefined | null>): string {
  return entries.map((e) => (e ? `${e.path}|${e.size ?? ""}|${e.modifiedAt}` : "-")).join("\n");
}

const ASSET_EDIT_PATTERNS = [
  /^我想让 AI 辅助我把(?:角色|场景|道具)「[^」]+」变得：$/,
  /^I want AI to help make (?:character|scene|prop) "[^"]+":$/i,
];

/** Whether an instruction is the opening of an asset change that the user is meant to finish. */
export function isAssetEditOpening(text: string): boolean {
  return ASSET_EDIT_PATTERNS.some((re) => re.test(text));
}

/** Guides that show the agent thinking for a moment before its message. */
export const THINKING_GUIDES = new Set([
  "asset-image-generation",
  "asset-reference-image-upload",
  "asset-definition-ai-modify",
  "character-reference-image-upload",
  "character-reference-audio-upload",
  "storyboard-generation",
  "new-asset-processing",
  "wardrobe-processing",
  "video-grouping",
  "video-prompt-adjustment",
  "video-generation",
  "supplement-shots",
]);
