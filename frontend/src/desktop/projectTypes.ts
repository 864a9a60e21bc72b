import type { WorkflowProjectType } from "../bridge";

function emptyType(id: string, title: string, initial: string, path: string): WorkflowProjectType {
  return {
    id,
    title,
    description: "",
    initial,
    workflowSkillPath: path,
    skillPaths: [path],
    highlights: [],
    prompts: [],
    startPrompts: [],
    progressPrompts: [],
  };
}

export const DRAMA_FALLBACK_TYPE = emptyType("drama-gen", "Drama", "D", "drama-gen/SKILL.md");
export const UNIVERSAL_TYPE = emptyType("mirevak_studio", "All-purpose mode", "A", "SKILL.md");
export const LEGACY_REDRAW_TYPE = emptyType(
  "legacy-redraw",
  "Legacy redraw mode",
  "旧",
  "agent-skills/mirevak-drama-localization-pipeline/SKILL.md",
);
export const REDRAW_SKILL_PATH = "agent-skills/redraw/SKILL.md";

export function normalizeSkillPath(path: string | null | undefined): string {
  return (path ?? "")
    .trim()
    .replaceAll("\\", "/")
    .replace(/^\.?\//, "")
    .toLowerCase();
}

export function isDramaPath(path: string | null | undefined): boolean {
  const p = (path ?? "").toLowerCase();
  return (
    p.includes("workflow-skills/drama-gen/") ||
    p.includes("workflow-skills/short-drama-gen/") ||
    normalizeSkillPath(path).endsWith("drama-gen/skill.md")
  );
}

export function isRedrawPath(path: string | null | undefined): boolean {
  const p = normalizeSkillPath(path);
  return p === "agent-skills/redraw/skill.md" || p === "redraw/skill.md" || p.endsWith("/redraw/skill.md");
}

export function isLegacyPath(path: string | null | undefined): boolean {
  const p = normalizeSkillPath(path);
  const name = "mirevak-drama-localization-pipeline/skill.md";
  return p === `agent-skills/${name}` || p === name || p.endsWith(`/${name}`);
}

export function isUniversalType(type: Pick<WorkflowProjectType, "id" | "workflowSkillPath">): boolean {
  const id = type.id.trim().toLowerCase();
  return (
    ["mirevak_studio", "mirevak-studio", "all", "universal"].includes(id) ||
    normalizeSkillPath(type.workflowSkillPath) === "skill.md"
  );
}

/** The types to offer: the loaded ones, the drama fallback when none is a drama type, the all-purpose type first. */
export function offeredTypes(loaded: WorkflowProjectType[] | null): WorkflowProjectType[] {
  if (loaded === null) return [];
  let types = [...loaded];
  if (!types.some((t) => isDramaPath(t.workflowSkillPath))) types = [...types, DRAMA_FALLBACK_TYPE];
  if (!types.some(isUniversalType)) types = [UNIVERSAL_TYPE, ...types];
  return types;
}

export function defaultType(offered: WorkflowProjectType[]): WorkflowProjectType | null {
  return offered.find(isUniversalType) ?? offered[0] ?? null;
}

/** The workflow path a type sends: none for the all-purpose "SKILL.md". */
export function workflowPathOf(type: WorkflowProjectType | null | undefined): string | null {
  if (!type) return null;
  if (isUniversalType(type) && normalizeSkillPath(type.workflowSkillPath) === "skill.md") return null;
  return type.workflowSkillPath.trim() || null;
}

/** The folder's own name: the last segment of the trimmed path; a bare drive gives none. */
export function folderName(path: string): string {
  const trimmed = path.trim().replace(/[\\/]+$/, "");
  const last = trimmed.split(/[\\/]/).pop() ?? "";
  return /^[A-Za-z]:$/.test(last) ? "" : last;
}
