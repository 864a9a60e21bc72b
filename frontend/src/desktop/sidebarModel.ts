import type { AccountModel, DesktopContextValue } from "./DesktopContext";
import type { DesktopCore } from "./state/desktopCore";
import type { ConversationActions } from "./state/useConversationActions";
import type { DesktopNavigation } from "./state/useDesktopNavigation";

interface SidebarInput {
  navigation: DesktopNavigation;
  actions: ConversationActions;
  runningTasks: Record<string, string>;
  showMainView(view: "chat" | "schedule"): void;
  openSearch(): void;
  account: AccountModel;
}

/** What the sidebar reads and does: the projects and conversations, and every action on them. */
export function sidebarModel(
  { projects, persistence, selection, lists, dialogs }: DesktopCore,
  { navigation, actions, runningTasks, showMainView, openSearch, account }: SidebarInput,
): DesktopContextValue {
  // Every sidebar action that leads to a chat shows the chat first.
  const inChat =
    <A extends unknown[]>(run: (...args: A) => void) =>
    (...args: A) => {
      showMainView("chat");
      run(...args);
    };
  return {
    listedProjects: projects.listedProjects,
    projects: projects.projects,
    projectConversations: persistence.projectConversations,
    selectedProjectId: selection.currentProjectId,
    selectedConversationId: selection.selectedConversationId,
    runningTasks,
    archivedVisible: lists.archivedVisible,
    editing: { project: actions.editingProject, conversation: actions.editingConversation },
    actions: {
      ...actions,
      saveProjectName: (p) => void actions.saveProjectName(p),
      changeProjectDirectory: (p) => void actions.changeProjectDirectory(p),
      saveConversationTitle: (projectId, c) => void actions.saveConversationTitle(projectId, c),
      toggleArchivedConversations: () => void actions.toggleArchivedConversations(),
      newChat: inChat((id?: string) => void navigation.newChat(id)),
      addProject: inChat(() => dialogs.setCreatingProject(true)),
      loadConversationLists: lists.loadConversationLists,
      selectConversation: inChat((p: string, c: string) => void navigation.openConversationById(p, c)),
      openSearch: inChat(openSearch),
      openSchedules: () => showMainView("schedule"),
    },
    account,
  };
}
