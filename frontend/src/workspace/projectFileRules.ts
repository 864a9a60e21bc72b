// Which index entries the project file tree shows, and in which order: the
// workflow projects show their own folders only (without the app's internal
// and scratch files); any other project shows every entry that is not hidden.
import type { ProjectRecord, WorkspaceEntry } from "../bridge";
import { compareNatural } from "../shared/lib/projectPath";
import {
  CANONICAL_REDRAW_ROOTS,
  LEGACY_REDRAW_ROOTS,
  redrawWorkflowVariant,
  type RedrawWorkflowVariant,
} from "../shared/lib/redrawVariant";
import { hasHiddenSegment } from "./workspaceRecords";

export type RedrawLayout = RedrawWorkflowVariant;

const DRAMA_TYPES = ["drama-gen", "drama_gen", "short-drama-gen"];

/** The redraw folder layout of a project, or null for any other project. */
export const redrawLayoutOf = (project: Pick<ProjectRecord, "projectType" | "workflowSkillPath">) =>
  redrawWorkflowVariant({ project });

export function isDramaProject(
  project: Pick<ProjectRecord, "projectType" | "workflowSkillPath">,
  entries: readonly WorkspaceEntry[],
): boolean {
  const type = (project.projectType ?? "").trim().toLowerCase();
  if (type) return DRAMA_TYPES.includes(type);
  const skill = (project.workflowSkillPath ?? "").toLowerCase();
  if (skill) return skill.includes("drama-gen") || skill.includes("short-drama-gen");
  return entries.some((e) => e.path.replace(/\\/g, "/") === ".mirevak/project.json");
}

const LEGACY_FOLDERS = LEGACY_REDRAW_ROOTS;
const CANONICAL_ROOT = [
  ...CANONICAL_REDRAW_ROOTS,
  ..."source-videos video-analysis target-assets target-subtitles target-storyboards video-clips pickup-shots final".split(
    " ",
  ),
];
const DRAMA_FOLDERS = ["剧本", "资产", "分镜", "视频片段", "补镜头", "自由生成", "合成"];
const REDRAW_EXCLUDED = new Set(".mirevak bin cache db log logs node_modules sql task_records tmp".split(" "));
const DRAMA_EXCLUDED = new Set(
  ".mirevak assets bin cache db inputs log logs output outputs sql task_records tmp videos".split(" "),
);

const token = (words: string) => new RegExp(`(?:^|[_\\- ])(?:${words})(?=[_\\- .]|$)`, "i");
const INTERNAL_NAME = token("manifest|index|cache|tmp|temp");
const SCRATCH_NAME = token("raw[_\\- ]?concat|concat|intermediate|tmp|temp");

export function isInternalFile(entry: WorkspaceEntry): boolean {
  const lower = `/${entry.path.replace(/\\/g, "/").toLowerCase()}`;
  if (["/cache/", "/tmp/", "/temp/", "/log/", "/logs/", "/task_records/"].some((part) => lower.includes(part)))
    return true;
  const name = entry.name.toLowerCase();
  return name === "artifacts.json" || name === "asr_status.json" || INTERNAL_NAME.test(name);
}

const firstSegment = (path: string) => path.replace(/\\/g, "/").split("/")[0];

export interface FileRuleOptions {
  /** First folders of the project's own path layout, when it has one. */
  workflowFolders?: string[];
  /** The drama project's merged-video folder. */
  mergedVideosFolder?: string;
}

/** The entries the tree shows. */
export function shownProjectEntries(
  project: Pick<ProjectRecord, "projectType" | "workflowSkillPath">,
  entries: readonly WorkspaceEntry[],
  options: FileRuleOptions = {},
): WorkspaceEntry[] {
  const layout = redrawLayoutOf(project);
  const own = options.workflowFolders?.filter((f) => f !== "" && f !== ".mirevak") ?? [];
  if (layout) {
    const allowed = new Set(layout === "legacy" ? LEGACY_FOLDERS : own.length > 0 ? own : CANONICAL_ROOT);
    return entries.filter((e) => {
      const first = firstSegment(e.path);
      return allowed.has(first) && !REDRAW_EXCLUDED.has(first.toLowerCase()) && !isInternalFile(e);
    });
  }
  if (!isDramaProject(project, entries)) return entries.filter((e) => !hasHiddenSegment(e.path));
  const allowed = new Set(own.length > 0 ? own : DRAMA_FOLDERS);
  const merged = options.mergedVideosFolder ?? "合成";
  return entries.filter((e) => {
    const first = firstSegment(e.path);
    if (first === ".mirevak" || !allowed.has(first)) return false;
    if (first === merged && SCRATCH_NAME.test(e.name)) return false;
    return own.length > 0 || !DRAMA_EXCLUDED.has(first.toLowerCase());
  });
}

const LEGACY_RENAMES: Record<string, string> = { 源片分析: "原片分析", 生成产物: "结果" };
const LEGACY_ORDER = ["原片", "原片分析", "转绘方案", "转绘后内容", "结果"];
const CANONICAL_CHILDREN: Record<string, string[]> = {
  "": CANONICAL_ROOT,
  原视频: ["视频切片", "音频"],
  视频分析: ["分析过程", "分析结果"],
  "视频分析/分析过程": ["音频识别", "视频分析"],
  "视频分析/分析结果": ["原片分镜", "原片资产"],
  目标资产: ["场景", "角色", "换装", "道具"],
  "目标资产/角色": ["三视图", "多视图", "视频参考", "音色"],
  视频片段: ["分组方案", "视频提示词", "视频"],
  "source-videos": ["video-segments", "audio"],
  "video-analysis": ["process", "results"],
  "video-analysis/process": ["audio-transcripts", "video-understanding"],
  "video-analysis/results": ["source-storyboards", "source-assets"],
  "target-assets": ["scenes", "characters", "wardrobe", "props"],
  "target-assets/characters": ["images", "turnarounds", "reference-videos", "voices"],
  "video-clips": ["grouping-plans", "video-prompts", "storyboards", "videos"],
};

/** A top folder's shown name: the legacy layout shows two old folder names under their new ones. */
export const shownName = (layout: RedrawLayout | null, depth: number, name: string) =>
  layout === "legacy" && depth === 0 ? (LEGACY_RENAMES[name] ?? name) : name;

export interface TreeNode {
  entry: WorkspaceEntry;
  name: string;
  depth: number;
  children: TreeNode[];
  /** Files below a folder; 1 for a file. */
  fileCount: number;
}

function layoutRank(layout: RedrawLayout | null, parentPath: string, node: TreeNode): number {
  if (layout === "legacy") {
    const at = LEGACY_ORDER.indexOf(shownName(layout, 0, firstSegment(node.entry.path)));
    return at < 0 ? LEGACY_ORDER.length : at;
  }
  if (layout === "canonical") {
    const list = CANONICAL_CHILDREN[parentPath];
    if (!list) return 0;
    const at = list.indexOf(node.entry.name);
    return at < 0 ? list.length : at;
  }
  return 0;
}

/** The shown entries as a tree, each level ordered by layout, folders first, then name. */
export function buildFileTree(entries: readonly WorkspaceEntry[], layout: RedrawLayout | null): TreeNode[] {
  const byPath = new Map<string, TreeNode>();
  const roots: TreeNode[] = [];
  // Parents before their children: each level is ordered on its own below.
  const depthOf = (path: string) => path.split("/").length;
  const paths = entries.map((e) => e.path.replace(/\\/g, "/"));
  const sorted = entries
    .map((entry, i) => ({ entry, path: paths[i] }))
    .sort((a, b) => depthOf(a.path) - depthOf(b.path));
  for (const { entry, path } of sorted) {
    const cut = path.lastIndexOf("/");
    const parent = cut < 0 ? undefined : byPath.get(path.slice(0, cut));
    const depth = parent ? parent.depth + 1 : 0;
    const node: TreeNode = { entry, name: shownName(layout, depth, entry.name), depth, children: [], fileCount: 0 };
    byPath.set(path, node);
    (parent ? parent.children : roots).push(node);
  }
  const order = (nodes: TreeNode[], parentPath: string): number => {
    nodes.sort(
      (a, b) =>
        layoutRank(layout, parentPath, a) - layoutRank(layout, parentPath, b) ||
        Number(b.entry.isDir) - Number(a.entry.isDir) ||
        compareNatural(a.name, b.name),
    );
    let files = 0;
    for (const node of nodes) {
      node.fileCount = node.entry.isDir ? order(node.children, node.entry.path.replace(/\\/g, "/")) : 1;
      files += node.fileCount;
    }
    return files;
  };
  order(roots, "");
  return roots;
}
