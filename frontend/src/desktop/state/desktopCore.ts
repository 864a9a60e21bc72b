import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import type { ComposerDraft } from "./useComposerDraft";
import type { ConversationLists } from "./useConversationLists";
import type { ConversationSelection } from "./useConversationSelection";
import type { DesktopDialogs } from "./useDesktopDialogs";
import type { DesktopProjects } from "./useDesktopProjects";
import type { ProjectTypeChoice } from "./useProjectTypeChoice";

/** The desktop's state hooks that its action hooks (navigation, sending, conversation actions) work on. */
export interface DesktopCore {
  persistence: ConversationPersistence;
  projects: DesktopProjects;
  lists: ConversationLists;
  selection: ConversationSelection;
  typeChoice: ProjectTypeChoice;
  composer: ComposerDraft;
  dialogs: DesktopDialogs;
}
