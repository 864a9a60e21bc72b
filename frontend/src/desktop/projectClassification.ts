// What the current project is for the chat and its panels — plain, drama,
// canonical or legacy redraw — and which workflow skill path a send carries,
// from the project's recorded type and path, the open conversation's or the
// pending workflow, the chosen type and the drama files in its folder.
import type { WorkflowProjectType } from "../bridge";
import type { SendWorkflow } from "../chat/send/sendPorts";
import { holdsDramaFiles } from "../drama/dramaFiles";
import {
  isDramaPath,
  isDramaProjectType,
  isLegacyPath,
  isLegacyProjectType,
  isRedrawFamilyPath,
  isRedrawFamilyType,
  isRedrawLikeType,
  isRedrawPath,
  isRedrawProjectType,
  isUniversalType,
  LEGACY_REDRAW_TYPE,
  normalizeSkillPath,
  pickTypeForProject,
  impliedProjectType,
  REDRAW_SKILL_PATH,
  workflowPathOf,
} from "./projectTypes";

export const DRAMA_SKILL_PATH = "drama-gen/SKILL.md";
export const LEGACY_SKILL_PATH = LEGACY_REDRAW_TYPE.workflowSkillPath;

interface ProjectFacts {
  projectType?: string | null;
  workflowSkillPath?: string | null;
}

export type RedrawFlavour = "legacy" | "canonical";
export type ProjectClass = "plain" | "drama" | "redraw" | "legacy-redraw";

const trimmed = (value: string | null | undefined) => value?.trim() || null;
const pathsOf = (type: WorkflowProjectType) => [type.workflowSkillPath, ...type.skillPaths];

/**
 * The workflow a project's type or path, a requested path or a chosen type
 * implies for the redraw family; none for any other workflow.
 */
export function impliedWorkflowPath(
  projectType: string | null | undefined,
  projectPath: string | null | undefined,
  requestedPath: string | null | undefined,
  type: WorkflowProjectType | null | undefined,
): string | null {
  if (isLegacyProjectType(projectType) || isLegacyPath(projectPath)) return LEGACY_SKILL_PATH;
  if (isRedrawProjectType(projectType) || isRedrawPath(projectPath)) return REDRAW_SKILL_PATH;
  if (isLegacyPath(requestedPath)) return LEGACY_SKILL_PATH;
  if (isRedrawPath(requestedPath)) return REDRAW_SKILL_PATH;
  if (type && !isRedrawProjectType(type.id) && pathsOf(type).some(isLegacyPath)) return LEGACY_SKILL_PATH;
  if (type && isRedrawLikeType(type)) return REDRAW_SKILL_PATH;
  return null;
}

/**
 * Whether a drama workspace was prepared in the project's folder: its index
 * is known (null while not) and holds one of the drama files, and the project
 * is recorded as a drama project or as nothing yet.
 */
export function dramaFilesFound(project: ProjectFacts | null, indexedPaths: readonly string[] | null): boolean {
  if (!project || !indexedPaths) return false;
  const projectType = trimmed(project.projectType);
  const path = trimmed(project.workflowSkillPath);
  const dramaRecord = projectType ? isDramaProjectType(projectType) : !path || isDramaPath(path);
  return dramaRecord && holdsDramaFiles(indexedPaths);
}

/** The workflow path a project works in: implied by its record, else recorded, else the drama files'. */
export function derivedWorkflowPath(
  offered: WorkflowProjectType[],
  project: ProjectFacts,
  dramaFiles = false,
): string | null {
  const own = pickTypeForProject(offered, project);
  return (
    impliedWorkflowPath(project.projectType, project.workflowSkillPath, null, own) ??
    trimmed(project.workflowSkillPath) ??
    (dramaFiles ? DRAMA_SKILL_PATH : null)
  );
}

export interface ClassificationInput {
  project: ProjectFacts | null;
  /** The open conversation, with its workflow path (recorded or remembered); null for a new chat. */
  conversation: { workflowSkillPath: string | null } | null;
  pendingWorkflowPath: string | null;
  selectedType: WorkflowProjectType | null;
  /** The project folder's indexed files; null while no index is known. */
  indexedPaths: readonly string[] | null;
}

export interface ProjectClassification {
  requestedPath: string | null;
  impliedPath: string | null;
  /** The workflow skill path a send carries. */
  effectivePath: string | null;
  dramaFiles: boolean;
  redraw: boolean;
  flavour: RedrawFlavour | null;
  drama: boolean;
  kind: ProjectClass;
}

function flavourOf(projectType: string | null, decisive: string | null, recorded: string | null) {
  if (isLegacyProjectType(projectType)) return "legacy";
  if (isRedrawProjectType(projectType)) return "canonical";
  for (const path of [decisive, recorded]) {
    if (isLegacyPath(path)) return "legacy";
    if (isRedrawPath(path)) return "canonical";
  }
  return null;
}

export function classifyProject(input: ClassificationInput): ProjectClassification {
  const { project, conversation, pendingWorkflowPath, selectedType, indexedPaths } = input;
  const projectType = trimmed(project?.projectType);
  const recorded = trimmed(project?.workflowSkillPath);
  const typePath = workflowPathOf(selectedType);
  const universal = selectedType ? isUniversalType(selectedType) : false;

  const requestedPath = conversation
    ? trimmed(conversation.workflowSkillPath)
    : (trimmed(pendingWorkflowPath) ?? typePath ?? (universal ? null : recorded));
  const dramaFiles = dramaFilesFound(project, indexedPaths);
  const impliedPath = impliedWorkflowPath(projectType, recorded, requestedPath, selectedType);
  const dramaRecord = isDramaProjectType(projectType) || isDramaPath(recorded);

  let effectivePath: string | null;
  if (conversation) {
    effectivePath =
      impliedPath ??
      requestedPath ??
      (recorded && !isDramaPath(recorded) ? recorded : null) ??
      (typePath && !isDramaPath(typePath) ? typePath : null);
  } else {
    effectivePath = requestedPath ?? impliedPath ?? (dramaRecord || dramaFiles ? DRAMA_SKILL_PATH : null);
  }

  const redraw = isRedrawFamilyType(projectType) || isRedrawFamilyPath(effectivePath) || impliedPath !== null;
  const flavour = redraw ? flavourOf(projectType, effectivePath ?? impliedPath, recorded) : null;
  const drama = conversation ? isDramaPath(effectivePath) : !redraw && (isDramaPath(effectivePath) || dramaFiles);
  const kind: ProjectClass = redraw ? (flavour === "legacy" ? "legacy-redraw" : "redraw") : drama ? "drama" : "plain";
  return { requestedPath, impliedPath, effectivePath, dramaFiles, redraw, flavour, drama, kind };
}

export interface SkillReference {
  name: string;
  path: string;
}

const DRAMA_SKILL: SkillReference = { name: "drama-gen", path: "agent-skills/drama-gen/SKILL.md" };
const LEGACY_SKILL: SkillReference = { name: "mirevak-drama-localization-pipeline", path: LEGACY_SKILL_PATH };
const REDRAW_SKILL: SkillReference = { name: "redraw", path: REDRAW_SKILL_PATH };

const isRedrawSkill = (s: SkillReference) => s.name.trim() === REDRAW_SKILL.name || isRedrawPath(s.path);
const isLegacySkill = (s: SkillReference) => s.name.trim() === LEGACY_SKILL.name || isLegacyPath(s.path);

/**
 * The skills a send carries: the user's choice with the workflow's own skill
 * added unless already chosen, and the other redraw flavour's skills dropped.
 */
export function completeWorkflowSkills(
  workflowPath: string | null | undefined,
  selected: readonly SkillReference[],
): SkillReference[] {
  let own: SkillReference | null = null;
  let kept = [...selected];
  if (isLegacyPath(workflowPath)) {
    own = LEGACY_SKILL;
    kept = kept.filter((s) => !isRedrawSkill(s));
  } else if (isRedrawPath(workflowPath)) {
    own = REDRAW_SKILL;
    kept = kept.filter((s) => !isLegacySkill(s));
  } else if (isDramaPath(workflowPath)) {
    own = DRAMA_SKILL;
  }
  if (!own) return kept;
  const ownPaths = new Set([normalizeSkillPath(own.path), normalizeSkillPath(workflowPath)]);
  const present = kept.some((s) => s.name === own.name || ownPaths.has(normalizeSkillPath(s.path)));
  return present ? kept : [...kept, own];
}

/** What the project's workflow adds to every send. */
export const sendWorkflow: SendWorkflow = { completeSkills: completeWorkflowSkills, impliedProjectType };
