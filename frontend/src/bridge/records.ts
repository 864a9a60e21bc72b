// The records the page sends to and reads from the native side, under the
// page's names: each is the native record in its generated form
// (commandMap.generated.ts), as the native side writes it in answers or
// reads it in arguments.
import type { NativeRecordsIn, NativeRecordsOut } from "./commandMap.generated";

export type { NativeRecordsIn, NativeRecordsOut };

export type ProjectRecord = NativeRecordsOut["ProjectRecord"];
export type WorkspaceEntry = NativeRecordsOut["WorkspaceEntry"];
export type ConversationRecord = NativeRecordsOut["ConversationRecord"];
export type ProjectionMessage = NativeRecordsOut["ProjectionMessage"];
export type MessageCursorRecord = NativeRecordsOut["MessageCursorRecord"];
export type MessagePage = NativeRecordsOut["MessagePage"];
export type DraftRecord = NativeRecordsOut["DraftRecord"];
export type TaskStateRecord = NativeRecordsOut["TaskStateRecord"];
export type GatewayModel = NativeRecordsOut["GatewayModel"];
export type AppProject = NativeRecordsOut["AppProject"];
export type AppSettings = NativeRecordsOut["AppSettings"];
export type LoginResult = NativeRecordsOut["LoginResult"];
export type StartupResourcePayload = NativeRecordsOut["StartupResourceStatus"];
export type CodexSkillReference = NativeRecordsOut["CodexSkillReference"];
export type CodexChatOnceResult = NativeRecordsOut["CodexChatOnceResult"];
export type WorkspaceFilePreview = NativeRecordsOut["WorkspaceFilePreview"];
export type WorkspaceGitStatus = NativeRecordsOut["WorkspaceGitStatus"];
export type LocalFileMetadata = NativeRecordsOut["LocalFileMetadata"];
export type CodexSelectedModelConfig = NativeRecordsIn["CodexSelectedModelConfig"];

/** The member's data in a session: an object the member service defines. */
export type UserInfo = Record<string, unknown>;

/**
 * One project type of the workflow catalog. The native side answers the
 * catalog as JSON it builds itself, so this is how the page reads it.
 */
export interface WorkflowProjectType {
  id: string;
  title: string;
  description: string;
  initial: string;
  workflowSkillPath: string;
  skillPaths: string[];
  highlights: string[];
  prompts: string[];
  startPrompts: string[];
  progressPrompts: string[];
}
