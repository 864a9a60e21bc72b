import type { ProjectRecord } from "../bridge";

/** Names under which an earlier start left its default project; such a project is used again. */
export const DEFAULT_PROJECT_NAMES = ["默认项目", "Untitled project", "未命名项目"];

const filled = (value: unknown) => typeof value === "string" && value.trim() !== "";

function checked(project: ProjectRecord, source: string): ProjectRecord {
  if (filled(project?.id) && filled(project?.name) && filled(project?.path)) return project;
  throw new Error(`${source} returned an invalid project.`);
}

/**
 * The project files attached outside any project go to: the default project
 * an earlier start left (the first, not managed, by its trimmed name), else a
 * new one from `create`. A project without an id, a name or a folder is
 * refused rather than written into.
 */
export async function defaultAttachmentProject(
  projects: ProjectRecord[],
  create: () => Promise<ProjectRecord>,
): Promise<ProjectRecord> {
  const reused = projects.find((p) => !p.managed && DEFAULT_PROJECT_NAMES.includes((p.name ?? "").trim()));
  if (reused) return checked(reused, "default_chat_attachment_project");
  return checked(await create(), "project_create");
}
