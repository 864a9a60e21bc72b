// Records as the native side answers them, for tests: every field present,
// the optional ones empty, and the fields a test cares about given.
import type { ConversationRecord, ProjectRecord, WorkspaceEntry, WorkspaceFilePreview } from "./records";

const STAMP = "2026-01-01T00:00:00Z";

export function conversationRecord(fields: Partial<ConversationRecord> & { id: string }): ConversationRecord {
  return {
    projectId: "p1",
    title: fields.id,
    createdAt: STAMP,
    updatedAt: STAMP,
    lastMessageAt: null,
    pinned: false,
    archived: false,
    workflowSkillPath: null,
    codexThreadId: null,
    codexStatus: "idle",
    codexCwd: null,
    codexModelJson: null,
    codexLastResumeAt: null,
    codexRecoveryError: null,
    ...fields,
  };
}

export function projectRecord(fields: Partial<ProjectRecord> & { id: string; path: string }): ProjectRecord {
  return {
    name: fields.id,
    createdAt: STAMP,
    updatedAt: STAMP,
    lastOpenedAt: null,
    managed: false,
    projectType: null,
    workflowSkillPath: null,
    ...fields,
  };
}

/** Workspace listing entries for the given paths; a trailing "/" marks a folder. */
export function workspaceEntries(paths: string[]): WorkspaceEntry[] {
  return paths.map((raw) => {
    const isDir = raw.endsWith("/");
    const path = isDir ? raw.slice(0, -1) : raw;
    return { path, name: path.slice(path.lastIndexOf("/") + 1), isDir, size: null, modifiedAt: STAMP };
  });
}

/** An editable text file as the workspace reader answers it. */
/** A text file as the native read answers it; its version stands for its bytes. */
export function workspaceFile(path: string, content: string): WorkspaceFilePreview {
  const version = `${content.length}:${content}`;
  return {
    path,
    content,
    size: content.length,
    createdAt: "",
    modifiedAt: "",
    previewKind: "text",
    editable: true,
    version,
  };
}
