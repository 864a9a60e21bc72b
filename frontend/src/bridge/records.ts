// The records the page sends to and reads from the native side. The command
// map names argument records by their native name; those the page builds are
// typed here, the others stay open objects.
import type { JsonValue } from "./wire";

export interface ProjectRecord {
  id: string;
  name: string;
  path: string;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt?: string | null;
  managed: boolean;
  projectType?: string | null;
  workflowSkillPath?: string | null;
}

export interface ConversationRecord {
  id: string;
  projectId: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  lastMessageAt?: string | null;
  pinned: boolean;
  archived: boolean;
  workflowSkillPath?: string | null;
  codexThreadId?: string | null;
  codexStatus?: string | null;
  codexCwd?: string | null;
  codexModelJson?: string | null;
  codexLastResumeAt?: string | null;
  codexRecoveryError?: string | null;
}

export interface ProjectionMessage {
  id: string;
  conversationId: string;
  role: string;
  content: string;
  metadataJson?: string | null;
  createdAt: string;
}

export interface MessageCursorRecord {
  createdAt: string;
  id: string;
}

export interface MessagePage {
  messages: ProjectionMessage[];
  beforeCursor: MessageCursorRecord | null;
  hasMore: boolean;
  totalCount: number;
}

export interface DraftRecord {
  projectId: string;
  conversationId?: string | null;
  content: string;
  updatedAt: string;
}

export interface TaskStateRecord {
  taskId: string;
  conversationId: string;
  status: string;
  lastEventSeq: number;
  threadId?: string | null;
  turnId?: string | null;
  parentTaskId?: string | null;
  createdAt: string;
  updatedAt: string;
}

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

export interface GatewayModel {
  id: string;
  modelName: string;
  displayName?: string | null;
  provider: string;
  baseUrl: string;
}

export interface AppProject {
  id?: string;
  name?: string;
  path?: string;
  [key: string]: JsonValue | undefined;
}

export interface AppSettings {
  showInTray?: boolean;
  minimizeToTrayOnClose?: boolean;
  launchOnStartup?: boolean;
  silentStartup?: boolean;
  projects?: AppProject[];
  workspaceDir?: string | null;
  appLogDir?: string | null;
  orchestratorUrl?: string | null;
  lastChatComposerSettings?: Record<string, JsonValue> | null;
  [key: string]: unknown;
}

export type UserInfo = Record<string, unknown>;

export interface LoginResult {
  token: string;
  userInfo: UserInfo | null;
  memberId?: unknown;
  expiresIn?: unknown;
}

export interface SessionResult {
  token?: string | null;
  userInfo?: UserInfo | null;
}

export interface StartupResourcePayload {
  status?: unknown;
  completed?: unknown;
  total?: unknown;
  error?: unknown;
  logs?: unknown;
}

export interface CodexSkillReference {
  name: string;
  path: string;
}

export interface CodexSelectedModelConfig {
  provider: string;
  displayName?: string;
  modelName: string;
  baseUrl: string;
  apiKey: string;
}

export interface CodexChatOnceResult {
  assistantText: string;
  threadId?: string | null;
  events?: unknown;
}

/** Argument records the page builds, by their native name. */
export interface NativeRecords {
  MirevakPasswordLoginRequest: { username?: string; email?: string; password: string };
  MirevakPhoneLoginRequest: { phone: string; smsCode: string };
  MirevakPhoneRegisterRequest: {
    subjectType: "personal" | "organization";
    username: string;
    phone: string;
    smsCode: string;
    password: string;
    nickname?: string;
    organizationName?: string;
    teamSize?: number;
  };
  MessageCursorRecord: MessageCursorRecord;
  AppSettings: AppSettings;
  CodexSkillReference: CodexSkillReference;
  CodexSelectedModelConfig: CodexSelectedModelConfig;
}

export type NativeRecord<N extends string> = N extends keyof NativeRecords ? NativeRecords[N] : Record<string, unknown>;
