import type { GatewayModel, ProjectRecord, WorkflowProjectType } from "../../bridge";
import type { ChatAttachment } from "../attachments/attachmentKinds";
import type { SlashModel } from "../composer/slashCommands";
import type { SkillOption } from "../composer/suggestions";
import type { DraftScope } from "../draftWriter";
import type { ConversationPersistence } from "../useConversationPersistence";

/**
 * A failed send, shown above the composer of its scope in the language of the
 * moment: the native error, or that the queued message edited has started.
 */
export interface SendError {
  projectId: string | null;
  conversationId: string | null;
  error: string;
  queuedMessageStarted?: boolean;
}

/** A send that waits for the project it opened the project creation for. */
export interface WaitingSend {
  skills: SkillOption[];
  /** The type the project is created with; only a send gives its project a type. */
  type: WorkflowProjectType | null;
}

/** The composer as the send path reads it and takes a sent message out of it. */
export interface SendComposer {
  readonly prompt: string;
  readonly draft: string;
  draftScope: DraftScope | null;
  sending: boolean;
  setSending(sending: boolean): void;
  setPrompt(text: string): void;
  editingQueuedIn(conversationId: string | null): string | null;
  endQueuedEdit(): void;
  setSendError(error: SendError | null): void;
  dropSent(sent: ChatAttachment[]): void;
  takeOut(sent: string, scope: DraftScope | null): void;
  clearWithDraft(): void;
}

/** Which conversation the composer shows. */
export interface SendSelection {
  selectedConversationId: string | null;
  isOpenScope(projectId: string, conversationId: string | null): boolean;
  openScope(): DraftScope | null;
}

/** What a send waits on or opens: the project creation and the model question. */
export interface SendDialogs {
  creatingProject: boolean;
  setCreatingProject(open: boolean, send?: WaitingSend | null): void;
  waitingSend: WaitingSend | null;
  takeWaitingSend(): WaitingSend | null;
  setModelRequired(required: boolean): void;
}

/** The page's state the send path works on; the desktop joins its own hooks in. */
export interface SendState {
  persistence: ConversationPersistence;
  projects: {
    listedProjects: ProjectRecord[];
    updateProject(projectId: string, change: (project: ProjectRecord) => ProjectRecord): void;
  };
  lists: { includeArchived: Record<string, boolean>; reloadProject(projectId: string): Promise<unknown> };
  selection: SendSelection;
  typeChoice: {
    selectedType: WorkflowProjectType | null;
    pickType(project: ProjectRecord | null, path?: string | null): void;
    setPendingWorkflowPath(path: string | null): void;
  };
  composer: SendComposer;
  dialogs: SendDialogs;
}

/** Where the view goes while and after a message goes out. */
export interface SendNavigation {
  /** Marks the view as it is now. */
  viewMark(): number;
  newChatEmptiedSince(projectId: string, mark: number): string | undefined;
  showCreatedConversation(projectId: string, conversationId: string, mark: number): boolean;
  selectNewChatProject(project: ProjectRecord | null): unknown;
}

/** The gateway models a send runs on. */
export interface SendModels {
  models: GatewayModel[];
  modelOptions: SlashModel[];
  selectedModelId: string | null;
  selectModel(id: string): void;
}

/** What the project's workflow adds to a send: the skills it needs, the project type a workflow path implies. */
export interface SendWorkflow {
  completeSkills(workflowPath: string | null | undefined, selected: readonly SkillOption[]): SkillOption[];
  impliedProjectType(workflowPath: string | null): string | null;
}
