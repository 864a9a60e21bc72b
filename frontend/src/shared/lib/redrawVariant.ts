// Which folder layout a redraw project uses: older projects (by their type
// or workflow skill) keep the legacy one.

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

/** The top folders of each layout (the canonical layout's Chinese names). */
export const LEGACY_REDRAW_ROOTS = ["原片", "原片分析", "源片分析", "转绘方案", "转绘后内容", "结果", "生成产物"];
export const CANONICAL_REDRAW_ROOTS = [
  "原视频",
  "视频分析",
  "目标资产",
  "目标字幕",
  "目标分镜",
  "视频片段",
  "补镜头",
  "合成",
];
