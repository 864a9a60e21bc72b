import { useTranslation } from "react-i18next";
import type { ProjectRecord } from "../bridge";
import { ComposerPickers } from "../chat/composer/ComposerPickers";
import { presentType } from "./projectTypes";
import type { DesktopCore } from "./state/desktopCore";
import type { ModelChoices } from "./useComposerChoices";

interface Props {
  core: DesktopCore;
  choices: ModelChoices;
  project: ProjectRecord | null;
  /**
   * The workflow path of a chat whose type is settled (an open conversation,
   * a locked project): the picker shows that path's type. Undefined for a
   * new chat free to choose, which shows the chosen type.
   */
  settledTypePath: string | null | undefined;
  /** A new chat in the current project must keep its type. */
  typeLocked: boolean;
  onSelectProject(project: ProjectRecord | null): void;
  onCreateProject(): void;
}

/** The composer's pickers of a new chat's type and project, and of the model; type and project stay while a conversation is open. */
export function DesktopComposerPickers({
  core,
  choices,
  project,
  settledTypePath,
  typeLocked,
  onSelectProject,
  onCreateProject,
}: Props) {
  const { t } = useTranslation();
  const { typeChoice, projects, selection } = core;
  const { types } = typeChoice;
  const shownType = typeChoice.composerChoice(project, settledTypePath);
  const conversationOpen = selection.selectedConversationId !== null;
  const { currentProjectId } = selection;
  return (
    <ComposerPickers
      projectTypeOptions={shownType.options.map((type) => ({ id: type.id, name: presentType(type, t).label }))}
      selectedProjectTypeId={shownType.shown?.id ?? null}
      isProjectTypeSelectionLocked={conversationOpen || typeLocked}
      onProjectTypeChange={(id) => {
        const type = types.find((x) => x.id === id);
        if (type && !conversationOpen) typeChoice.selectType(type);
      }}
      projectOptions={projects.listedProjects.map((p) => ({ id: p.id, name: p.name, description: p.path }))}
      selectedProjectId={currentProjectId}
      defaultProjectLabel={!conversationOpen && !currentProjectId ? t("agent.desktop.defaultProjectName") : undefined}
      isProjectSelectionLocked={conversationOpen}
      onProjectChange={(id) => {
        if (!conversationOpen) onSelectProject(projects.listedProjects.find((p) => p.id === id) ?? null);
      }}
      onCreateProject={onCreateProject}
      modelOptions={choices.modelOptions}
      selectedModelId={choices.selectedModelId}
      onModelChange={choices.selectModel}
    />
  );
}
