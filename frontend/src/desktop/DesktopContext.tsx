import { createContext, useContext, type MouseEvent } from "react";
import type { ConversationRecord, ProjectRecord } from "../bridge";
import type { UiLanguage } from "../locales";
import type { Theme } from "../shared/theme/ThemeProvider";

/** What the sidebar does; each is one user action. */
export interface DesktopActions {
  newChat(projectId?: string): void;
  addProject(): void;
  loadConversationLists(): void;
  selectConversation(projectId: string, conversationId: string): void;
  openSearch(): void;
  openSchedules(): void;
  startRenameProject(project: ProjectRecord): void;
  changeProjectName(name: string): void;
  saveProjectName(project: ProjectRecord): void;
  cancelRenameProject(): void;
  changeProjectDirectory(project: ProjectRecord): void;
  deleteProject(project: ProjectRecord): void;
  startRenameConversation(conversation: ConversationRecord): void;
  changeConversationTitle(title: string): void;
  saveConversationTitle(projectId: string, conversation: ConversationRecord): void;
  cancelRenameConversation(): void;
  toggleConversationPinned(projectId: string, conversation: ConversationRecord): void;
  archiveConversation(projectId: string, conversation: ConversationRecord, archived: boolean): void;
  deleteConversation(projectId: string, conversation: ConversationRecord): void;
  toggleArchivedConversations(): void;
}

/** What the app around the desktop handles: its settings and about pages, and the update. */
export interface AppHandlers {
  onNavigateSettings?(tab?: string): void;
  onNavigateAbout?(): void;
  onCheckUpdate?(): void;
  onInstallUpdate?(): void;
  hasUpdate?: boolean;
  isCheckingUpdate?: boolean;
  isInstallingUpdate?: boolean;
  canInstallUpdate?: boolean;
}

/** The account footer's view: the account, its credits, the app's choices and its update. */
export interface AccountModel {
  name: string;
  initial: string;
  credits: {
    label: string;
    /** The credits shown beside the name when low, and whether they are the parent account's. */
    inlineAmount: number | null;
    inlineLabel: string;
    inlineUsesParent: boolean;
    frozenLabel: string | null;
    parent: { name: string | null; label: string } | null;
  };
  refreshCredits(): Promise<unknown>;
  theme: Theme;
  setTheme(theme: Theme, event: MouseEvent): void;
  uiLanguage: UiLanguage;
  setUiLanguage(language: UiLanguage): void;
  update: { offered: boolean; canInstall: boolean; checking: boolean; installing: boolean };
  checkUpdate(): void;
  installUpdate(): void;
  openSettings(): void;
  openAbout(): void;
  signOut(): void;
}

/** The signed-in desktop as its views read it. */
export interface DesktopContextValue {
  /** The projects the user sees, and all projects conversations belong to. */
  listedProjects: ProjectRecord[];
  projects: ProjectRecord[];
  projectConversations: Record<string, ConversationRecord[] | undefined>;
  selectedProjectId: string | null;
  selectedConversationId: string | null;
  runningTasks: Record<string, string>;
  archivedVisible: boolean;
  editing: {
    project: { id: string; name: string } | null;
    conversation: { id: string; title: string } | null;
  };
  actions: DesktopActions;
  account: AccountModel;
}

const DesktopContext = createContext<DesktopContextValue | null>(null);
export const DesktopProvider = DesktopContext.Provider;

export function useDesktop(): DesktopContextValue {
  const value = useContext(DesktopContext);
  if (!value) throw new Error("useDesktop outside the desktop");
  return value;
}
