// Older redraw projects use another folder layout; each layout hides the
// other's top-level folders from the file views.
import type { WorkspaceEntry } from "../../bridge/records";
import { normalizeProjectPath } from "../../shared/lib/projectPath";

export type RedrawWorkflowVariant = "legacy" | "canonical";

const normalizedSkillPath = (path: string | null | undefined) =>
  (path ?? "")
    .trim()
    .replace(/\\/g, "/")
    .replace(/^\.?\//, "")
    .toLowerCase();

function variantOfSkill(path: string | null | undefined): RedrawWorkflowVariant | null {
  const p = normalizedSkillPath(path);
  const is = (name: string) => p === name || p.endsWith(`/${name}`);
  if (is("mirevak-drama-localization-pipeline/skill.md")) return "legacy";
  if (is("redraw/skill.md")) return "canonical";
  return null;
}

export function redrawWorkflowVariant({
  project,
  workflowSkillPath,
}: {
  project: { projectType?: string | null; workflowSkillPath?: string | null } | null;
  workflowSkillPath?: string | null;
}): RedrawWorkflowVariant | null {
  const type = (project?.projectType ?? "").trim().toLowerCase();
  if (type === "drama-localization" || type === "drama-localization-redraw") return "legacy";
  if (type === "redraw" || type === "video-redraw" || type === "video_redraw") return "canonical";
  return variantOfSkill(workflowSkillPath) ?? variantOfSkill(project?.workflowSkillPath);
}

const canonicalRoots = new Set([
  "原视频",
  "视频分析",
  "目标资产",
  "目标字幕",
  "目标分镜",
  "视频片段",
  "补镜头",
  "合成",
]);
const legacyRoots = new Set(["原片", "原片分析", "源片分析", "转绘方案", "转绘后内容", "结果", "生成产物"]);

export function filterEntriesForVariant(
  entries: WorkspaceEntry[],
  variant: RedrawWorkflowVariant | null,
): WorkspaceEntry[] {
  if (!variant) return entries;
  const hidden = variant === "legacy" ? canonicalRoots : legacyRoots;
  return entries.filter((entry) => !hidden.has(normalizeProjectPath(entry.path).split("/")[0]));
}
