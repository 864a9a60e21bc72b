// One method per native project, conversation and workspace command, each
// passing exactly the argument shape the command takes and answering the
// command's result unchanged (a failure rejects with the command's message).
// Methods that take an input object pass the caller's object on as it is.
import type { CommandArgs, CommandResult } from "./commandTypes";
import { invokeCommand } from "./commands";

type Args<K extends keyof CommandArgs> = CommandArgs[K];
type Answer<K extends keyof CommandArgs> = Promise<CommandResult<K>>;

const DEFAULT_PROMPT_HISTORY_LIMIT = 50;

export const projectClient = {
  listProjects: (): Answer<"project_list"> => invokeCommand("project_list"),
  addProject: (input: Args<"project_add">): Answer<"project_add"> => invokeCommand("project_add", input),
  createProject: (input: Args<"project_create"> = {}): Answer<"project_create"> =>
    invokeCommand("project_create", input),
  createManagedWorkspace: (): Answer<"project_create_managed_workspace"> =>
    invokeCommand("project_create_managed_workspace"),
  listWorkflowProjectTypes: (): Answer<"project_list_workflow_project_types"> =>
    invokeCommand("project_list_workflow_project_types"),
  ensureDramaWorkspace: (projectId: string, projectName: string): Answer<"project_ensure_drama_workspace"> =>
    invokeCommand("project_ensure_drama_workspace", { projectId, projectName }),
  ensureRedrawWorkspace: (projectId: string, projectName: string): Answer<"project_ensure_redraw_workspace"> =>
    invokeCommand("project_ensure_redraw_workspace", { projectId, projectName }),
  resetDramaWorkbench: (projectId: string): Answer<"project_reset_drama_workbench"> =>
    invokeCommand("project_reset_drama_workbench", { projectId }),
  updateProject: (input: Args<"project_update">): Answer<"project_update"> => invokeCommand("project_update", input),
  deleteProject: (projectId: string): Answer<"project_delete"> => invokeCommand("project_delete", { projectId }),

  listConversations: (
    projectId: string,
    options: { includeArchived?: boolean } = {},
  ): Answer<"project_list_conversations"> =>
    invokeCommand("project_list_conversations", { projectId, includeArchived: options.includeArchived }),
  createConversation: (input: Args<"conversation_create">): Answer<"conversation_create"> =>
    invokeCommand("conversation_create", input),
  updateConversation: (input: Args<"conversation_update">): Answer<"conversation_update"> =>
    invokeCommand("conversation_update", input),
  deleteConversation: (conversationId: string): Answer<"conversation_delete"> =>
    invokeCommand("conversation_delete", { conversationId }),
  listMessages: (conversationId: string): Answer<"conversation_list_messages"> =>
    invokeCommand("conversation_list_messages", { conversationId }),
  listMessagePage: (input: Args<"conversation_list_message_page">): Answer<"conversation_list_message_page"> =>
    invokeCommand("conversation_list_message_page", input),
  listUserPromptHistory: (
    conversationId: string,
    limit = DEFAULT_PROMPT_HISTORY_LIMIT,
  ): Answer<"conversation_list_user_prompt_history"> =>
    invokeCommand("conversation_list_user_prompt_history", { conversationId, limit }),
  listDrawingArtifacts: (options: { limit?: number } = {}): Answer<"project_list_drawing_artifacts"> =>
    invokeCommand("project_list_drawing_artifacts", { limit: options.limit }),
  appendMessage: (input: Args<"conversation_append_message">): Answer<"conversation_append_message"> =>
    invokeCommand("conversation_append_message", input),
  getDraft: (input: Args<"conversation_get_draft">): Answer<"conversation_get_draft"> =>
    invokeCommand("conversation_get_draft", input),
  saveDraft: (input: Args<"conversation_save_draft">): Answer<"conversation_save_draft"> =>
    invokeCommand("conversation_save_draft", input),
  upsertTaskState: (input: Args<"conversation_upsert_task_state">): Answer<"conversation_upsert_task_state"> =>
    invokeCommand("conversation_upsert_task_state", input),
  getLatestTaskState: (conversationId: string): Answer<"conversation_get_latest_task_state"> =>
    invokeCommand("conversation_get_latest_task_state", { conversationId }),

  /** Lists one folder; no path (or an empty one) lists the project root. */
  listWorkspaceEntries: (projectId: string, path?: string): Answer<"project_list_workspace_entries"> =>
    invokeCommand("project_list_workspace_entries", path ? { projectId, path } : { projectId }),
  collectWorkspaceIndex: (projectId: string): Answer<"project_collect_workspace_index"> =>
    invokeCommand("project_collect_workspace_index", { projectId }),
  readWorkspaceFile: (projectId: string, path: string): Answer<"project_read_workspace_file"> =>
    invokeCommand("project_read_workspace_file", { projectId, path }),
  /** Lets the page load this absolute path through the asset scheme. */
  allowAssetFile: (path: string): Answer<"project_allow_asset_file"> =>
    invokeCommand("project_allow_asset_file", { path }),
  getLocalFileMetadata: (path: string): Answer<"project_get_local_file_metadata"> =>
    invokeCommand("project_get_local_file_metadata", { path }),
  runRedrawCanvasAction: (
    input: Args<"project_run_redraw_canvas_action">,
  ): Answer<"project_run_redraw_canvas_action"> => invokeCommand("project_run_redraw_canvas_action", input),
  runDramaCanvasAction: (input: Args<"project_run_drama_canvas_action">): Answer<"project_run_drama_canvas_action"> =>
    invokeCommand("project_run_drama_canvas_action", input),
  startSupplementTask: (input: Args<"project_start_supplement_task">): Answer<"project_start_supplement_task"> =>
    invokeCommand("project_start_supplement_task", input),
  waitSupplementTask: (input: Args<"project_wait_supplement_task">): Answer<"project_wait_supplement_task"> =>
    invokeCommand("project_wait_supplement_task", input),
  listSupplementTasks: (input: Args<"project_list_supplement_tasks">): Answer<"project_list_supplement_tasks"> =>
    invokeCommand("project_list_supplement_tasks", input),
  recoverSupplementTasks: (
    input: Args<"project_recover_supplement_tasks">,
  ): Answer<"project_recover_supplement_tasks"> => invokeCommand("project_recover_supplement_tasks", input),
  dismissSupplementTask: (input: Args<"project_dismiss_supplement_task">): Answer<"project_dismiss_supplement_task"> =>
    invokeCommand("project_dismiss_supplement_task", input),
  writeWorkspaceFile: (input: Args<"project_write_workspace_file">): Answer<"project_write_workspace_file"> =>
    invokeCommand("project_write_workspace_file", input),
  saveWorkspaceArtifact: (input: Args<"project_save_workspace_artifact">): Answer<"project_save_workspace_artifact"> =>
    invokeCommand("project_save_workspace_artifact", input),
  copyFileIntoWorkspace: (
    input: Args<"project_copy_file_into_workspace">,
  ): Answer<"project_copy_file_into_workspace"> => invokeCommand("project_copy_file_into_workspace", input),
  createWorkspaceFile: (input: Args<"project_create_workspace_file">): Answer<"project_create_workspace_file"> =>
    invokeCommand("project_create_workspace_file", input),
  /** Has the system application open the file. */
  openWorkspaceFile: (input: Args<"project_open_workspace_file">): Answer<"project_open_workspace_file"> =>
    invokeCommand("project_open_workspace_file", input),
  /** Shows the project folder, or the given folder in it, in the file browser. */
  openWorkspaceFolder: (input: Args<"project_open_workspace_folder">): Answer<"project_open_workspace_folder"> =>
    invokeCommand("project_open_workspace_folder", input),
  /** Shows a path's folder (a file's containing folder) in the file browser. */
  openWorkspacePathFolder: (
    input: Args<"project_open_workspace_path_folder">,
  ): Answer<"project_open_workspace_path_folder"> => invokeCommand("project_open_workspace_path_folder", input),
  getWorkspaceGitStatus: (projectId: string): Answer<"project_get_workspace_git_status"> =>
    invokeCommand("project_get_workspace_git_status", { projectId }),
};

export type ProjectClient = typeof projectClient;
