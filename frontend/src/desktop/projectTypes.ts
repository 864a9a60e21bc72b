import type { WorkflowProjectType } from "../bridge";
import type { TextKey, TextListKey, Translate } from "../shared/lib/textKeys";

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

/** The project type a conversation's workflow path makes its project: the redraw skills make a redraw project. */
export function impliedProjectType(path: string | null | undefined): string | null {
  if (isRedrawPath(path)) return "redraw";
  if (isLegacyPath(path)) return "drama-localization-redraw";
  return null;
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

const DRAMA_TYPES = new Set(["drama-gen", "drama_gen", "short-drama-gen"]);
const REDRAW_TYPES = new Set(["redraw", "video-redraw", "video_redraw"]);
const LEGACY_TYPES = new Set(["drama-localization-redraw", "drama-localization"]);

const typeKey = (value: string | null | undefined) => (value ?? "").trim().toLowerCase();
export const isDramaProjectType = (value: string | null | undefined) => DRAMA_TYPES.has(typeKey(value));
export const isRedrawProjectType = (value: string | null | undefined) => REDRAW_TYPES.has(typeKey(value));
export const isLegacyProjectType = (value: string | null | undefined) => LEGACY_TYPES.has(typeKey(value));
export const isRedrawFamilyType = (value: string | null | undefined) =>
  isRedrawProjectType(value) || isLegacyProjectType(value);
export const isRedrawFamilyPath = (path: string | null | undefined) => isRedrawPath(path) || isLegacyPath(path);

export function isRedrawLikeType(type: WorkflowProjectType): boolean {
  if (isRedrawFamilyType(type.id)) return true;
  const words = [type.id, type.title, type.workflowSkillPath, ...type.skillPaths].join(" ").toLowerCase();
  if (words.includes("redraw") || words.includes("转绘")) return true;
  return isRedrawFamilyPath(type.workflowSkillPath) || type.skillPaths.some(isRedrawFamilyPath);
}

export type ProjectKind = "universal" | "drama" | "redraw" | "talking" | "commerce";

const TALKING_IDS = new Set(["talking-head", "talking-show", "talking_show", "kids-talkingshow-gen"]);
const COMMERCE_IDS = new Set(["e-commerce", "e_commerce", "commerce", "product-video"]);

export function projectKindOf(type: WorkflowProjectType): ProjectKind | null {
  if (isUniversalType(type)) return "universal";
  const paths = [type.workflowSkillPath, ...type.skillPaths];
  if (paths.some(isDramaPath) || isDramaProjectType(type.id)) return "drama";
  if (isRedrawProjectType(type.id) || type.skillPaths.some(isRedrawPath)) return "redraw";
  const skills = type.skillPaths.map(normalizeSkillPath);
  const id = typeKey(type.id);
  if (
    TALKING_IDS.has(id) ||
    skills.some((p) => p.endsWith("koubo/skill.md") || p.endsWith("kids-talkingshow-gen/skill.md"))
  )
    return "talking";
  if (COMMERCE_IDS.has(id) || skills.some((p) => p.endsWith("product-video/skill.md"))) return "commerce";
  return null;
}

/**
 * The colour family of a type's tab: by the words of its id, title and paths,
 * so that a loaded type of an unknown kind still looks like its workflow.
 */
export function accentOf(type: WorkflowProjectType): ProjectKind | null {
  if (isUniversalType(type)) return "universal";
  const words = [type.id, type.title, type.workflowSkillPath, ...type.skillPaths].join(" ").toLowerCase();
  const has = (...parts: string[]) => parts.some((part) => words.includes(part));
  if ([type.workflowSkillPath, ...type.skillPaths].some(isDramaPath) || isDramaProjectType(type.id)) return "drama";
  if (has("drama", "短剧", "voz")) return "drama";
  if (has("redraw", "转绘", "reference-video")) return "redraw";
  if (has("talking", "口播", "microphone")) return "talking";
  if (has("commerce", "product-video", "电商")) return "commerce";
  return null;
}

const KIND_KEYS: Record<ProjectKind, { label: TextKey; description: TextKey; highlights: TextListKey }> = {
  universal: {
    label: "agent.desktop.projectTemplateUniversal",
    description: "agent.desktop.projectTemplateUniversalDescription",
    highlights: "agent.desktop.projectHighlights.universal",
  },
  drama: {
    label: "agent.desktop.projectTemplateDrama",
    description: "agent.desktop.projectTemplateDramaDescription",
    highlights: "agent.desktop.projectHighlights.drama",
  },
  redraw: {
    label: "agent.desktop.projectTemplateRedraw",
    description: "agent.desktop.projectTemplateRedrawDescription",
    highlights: "agent.desktop.projectHighlights.redraw",
  },
  talking: {
    label: "agent.desktop.projectTemplateTalking",
    description: "agent.desktop.projectTemplateTalkingDescription",
    highlights: "agent.desktop.projectHighlights.talking",
  },
  commerce: {
    label: "agent.desktop.projectTemplateCommerce",
    description: "agent.desktop.projectTemplateCommerceDescription",
    highlights: "agent.desktop.projectHighlights.commerce",
  },
};

export interface TypePresentation {
  label: string;
  description: string;
  highlights: string[];
}

/** The label, description and highlights a type shows, in the interface language. */
export function presentType(type: WorkflowProjectType, t: Translate): TypePresentation {
  const kind = projectKindOf(type);
  const list = (key: TextListKey) => {
    const value = t(key, { returnObjects: true });
    return Array.isArray(value) ? value.map(String) : [];
  };
  const legacy = type.id === LEGACY_REDRAW_TYPE.id;
  if (kind) {
    const keys = KIND_KEYS[kind];
    return {
      label: legacy ? t("agent.desktop.projectTemplateLegacyRedraw") : t(keys.label),
      description: t(keys.description),
      highlights: list(keys.highlights),
    };
  }
  const highlights = type.highlights.map((h) => h.trim()).filter(Boolean);
  return {
    label: legacy ? t("agent.desktop.projectTemplateLegacyRedraw") : type.title.trim() || type.id,
    description: type.description || t("agent.desktop.projectTemplateWorkflowDescription"),
    highlights: highlights.length > 0 ? highlights : list("agent.desktop.projectHighlights.default"),
  };
}

/** The type of a project: the first offered type its type or workflow path points to, else the default. */
export function pickTypeForProject(
  offered: WorkflowProjectType[],
  project: { projectType?: string | null; workflowSkillPath?: string | null } | null,
  path?: string | null,
): WorkflowProjectType | null {
  const fallback = defaultType(offered);
  const projectType = project?.projectType ?? null;
  const workflowPath = path ?? project?.workflowSkillPath ?? null;
  if ([path, project?.workflowSkillPath].some(isLegacyPath) || isLegacyProjectType(projectType)) {
    return LEGACY_REDRAW_TYPE;
  }
  if (!project) {
    if (!workflowPath) return fallback;
    const wanted = normalizeSkillPath(workflowPath);
    return (
      offered.find(
        (t) =>
          normalizeSkillPath(t.workflowSkillPath) === wanted ||
          t.skillPaths.some((p) => normalizeSkillPath(p) === wanted),
      ) ?? fallback
    );
  }
  const found = offered.find((t) => {
    if (projectType && t.id === projectType) return true;
    if (isDramaProjectType(projectType) && (isDramaProjectType(t.id) || isDramaPath(t.workflowSkillPath))) return true;
    if (isRedrawFamilyType(projectType) && (isRedrawFamilyType(t.id) || isRedrawLikeType(t))) return true;
    if (workflowPath) {
      if (isDramaPath(workflowPath) && isDramaPath(t.workflowSkillPath)) return true;
      if (isRedrawFamilyPath(workflowPath) && isRedrawLikeType(t)) return true;
      if (t.workflowSkillPath === workflowPath || t.skillPaths.includes(workflowPath)) return true;
    }
    return false;
  });
  return found ?? fallback;
}

/** Words of a project type made readable: "talking-show" becomes "Talking Show". */
export function typeWords(projectType: string): string {
  return projectType
    .split(/[-_\s]+/)
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

/** The type label shown in an open conversation's title bar, or null for none. */
export function conversationTypeLabel(
  offered: WorkflowProjectType[],
  project: { projectType?: string | null; workflowSkillPath?: string | null } | null,
  conversationPath: string | null,
  t: Translate,
): string | null {
  const projectType = (project?.projectType ?? "").trim();
  const workflowPath = (project?.workflowSkillPath ?? "").trim();
  const effective = conversationPath?.trim() || null;
  if (isLegacyProjectType(projectType) || isLegacyPath(effective) || isLegacyPath(workflowPath)) {
    return String(t("agent.desktop.projectTemplateLegacyRedraw"));
  }
  if (isRedrawFamilyType(projectType) || isRedrawFamilyPath(effective) || isRedrawFamilyPath(workflowPath)) {
    return String(t("agent.desktop.projectTemplateRedraw"));
  }
  const found = effective
    ? offered.find((type) => normalizeSkillPath(type.workflowSkillPath) === normalizeSkillPath(effective))
    : isDramaProjectType(projectType) || isDramaPath(workflowPath)
      ? undefined
      : pickTypeForProject(offered, project);
  if (found && !isUniversalType(found)) return presentType(found, t).label;
  if (!projectType || isDramaProjectType(projectType)) return null;
  return typeWords(projectType);
}

/** The workflow a project works in, by its recorded type or skill path: "drama", "redraw" or none. */
export function projectWorkflowOf(
  project: { projectType?: string | null; workflowSkillPath?: string | null } | null,
): "drama" | "redraw" | null {
  if (!project) return null;
  if (isDramaProjectType(project.projectType) || isDramaPath(project.workflowSkillPath)) return "drama";
  if (isRedrawFamilyType(project.projectType) || isRedrawFamilyPath(project.workflowSkillPath)) return "redraw";
  return null;
}
