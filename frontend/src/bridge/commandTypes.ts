// What each command takes and answers. Argument keys come from the native
// tables (commandMap.generated.ts); the shell's own facility calls and the
// results the page reads are declared here.
import type { NativeCommandArgs } from "./commandMap.generated";
import type { ConversationTurnSnapshot, PendingMessageRecord, TurnSubmitResult } from "./turnRecords";
import type {
  AppSettings,
  CodexChatOnceResult,
  CodexSkillReference,
  ConversationRecord,
  DraftRecord,
  GatewayModel,
  LoginResult,
  MessagePage,
  ProjectionMessage,
  ProjectRecord,
  SessionResult,
  StartupResourcePayload,
  TaskStateRecord,
  WorkflowProjectType,
} from "./records";
import type { UpdateCheckResult } from "./updateRecords";

/** The shell's facility calls the page makes ("plugin:<name>|<command>"). */
export interface ShellCommandArgs {
  "plugin:app|version": Record<string, never>;
  "plugin:app|name": Record<string, never>;
  "plugin:window|minimize": { label?: string };
  "plugin:window|toggle_maximize": { label?: string };
  "plugin:window|start_dragging": { label?: string };
  "plugin:window|close": { label?: string };
  "plugin:window|set_title": { label?: string; value: string };
  "plugin:process|restart": Record<string, never>;
  "plugin:updater|check": { timeout?: number };
  /** `onEvent`: the progress channel's number ("channel:<number>" events). */
  "plugin:updater|download_and_install": { rid: number; onEvent: number };
}

export type CommandArgs = NativeCommandArgs & ShellCommandArgs;
export type CommandName = keyof CommandArgs;

/** The answers the page reads; any other command answers `unknown`. */
export interface CommandResults {
  "plugin:app|version": string;
  "plugin:app|name": string;
  "plugin:updater|check": UpdateCheckResult | null;
  "plugin:updater|download_and_install": null;
  codex_cancel_active: boolean;
  codex_cancel_conversation: boolean;
  codex_chat_once: CodexChatOnceResult;
  codex_list_skills: CodexSkillReference[];
  codex_pending_message_cancel: PendingMessageRecord;
  codex_pending_message_update: PendingMessageRecord;
  codex_pending_queue_resume: PendingMessageRecord | null;
  codex_set_ui_language: string;
  codex_turn_attach: ConversationTurnSnapshot;
  codex_turn_snapshot: ConversationTurnSnapshot;
  codex_turn_submit: TurnSubmitResult;
  conversation_create: ConversationRecord;
  conversation_delete: null;
  conversation_get_draft: DraftRecord | null;
  conversation_get_latest_task_state: TaskStateRecord | null;
  conversation_list_message_page: MessagePage;
  conversation_list_user_prompt_history: string[];
  conversation_append_message: ProjectionMessage;
  conversation_save_draft: null;
  conversation_update: ConversationRecord;
  conversation_upsert_task_state: TaskStateRecord;
  get_settings: AppSettings;
  mirevak_auth_login: LoginResult;
  mirevak_auth_login_phone: LoginResult;
  mirevak_auth_refresh_session: SessionResult;
  mirevak_auth_logout: null;
  mirevak_get_base_url: string;
  mirevak_gateway_list_models: GatewayModel[];
  pick_native_files: string[];
  pick_native_project_directory: string | null;
  project_add: ProjectRecord;
  project_create: ProjectRecord;
  project_delete: null;
  project_list: ProjectRecord[];
  project_list_conversations: ConversationRecord[];
  project_list_workflow_project_types: WorkflowProjectType[];
  project_update: ProjectRecord;
  startup_resource_retry: StartupResourcePayload;
  startup_resource_status: StartupResourcePayload;
}

export type CommandResult<K extends CommandName> = K extends keyof CommandResults ? CommandResults[K] : unknown;

/** The argument list of a call: optional when the command takes no required key. */
export type CommandArgList<K extends CommandName> =
  Record<string, never> extends CommandArgs[K] ? [args?: CommandArgs[K]] : [args: CommandArgs[K]];
