import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { type AppSettings, type ConversationRecord, type ProjectRecord } from "../../bridge";
import { mergeProjects, projectsInMergeOrder } from "../../chat/conversationOrder";
import {
  nativeKeys,
  projectCreated,
  reloadProjectList,
  updateProjectList,
  useProjectList,
  useSettings,
} from "../data/nativeQueries";
import { uncheckedText } from "../../shared/lib/textKeys";
import { WORKSPACE_DIR_CHANGED_EVENT } from "../../shared/settingsQuery";
import { shownError } from "../../shared/lib/nativeRefusals";
import { knowProjects } from "../../shared/lib/unsavedEdits";

export { WORKSPACE_DIR_CHANGED_EVENT };

/**
 * The desktop's projects: the stored list merged with the ones the settings
 * still name and the ones conversations were seen in, and the changes the
 * desktop makes to them after the native side made them.
 */
export function useDesktopProjects(projectConversations: Record<string, ConversationRecord[]>) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const settings = useSettings();
  const onLoadError = useCallback(
    (error: unknown) =>
      toast.error(
        uncheckedText(t, "agent.desktop.projectLoadFailed", {
          error: shownError(error, t),
          defaultValue: "Failed to load projects: {{error}}",
        }),
      ),
    [t],
  );
  const { projects: dbProjects, loaded } = useProjectList(onLoadError);
  const settingsProjects = useMemo(
    () => (Array.isArray(settings?.projects) ? (settings.projects as Partial<ProjectRecord>[]) : []),
    [settings],
  );
  const projects = useMemo(
    () => mergeProjects(dbProjects, settingsProjects, projectConversations),
    [dbProjects, settingsProjects, projectConversations],
  );
  const mergeOrder = useMemo(() => projectsInMergeOrder(dbProjects, settingsProjects), [dbProjects, settingsProjects]);
  const listedProjects = useMemo(() => projects.filter((p) => !p.managed), [projects]);
  // The page's question names each edit's project, and refuses a save into one no longer here.
  useEffect(() => (loaded ? knowProjects(projects) : undefined), [loaded, projects]);

  // The settings move the workspace folder; the projects' paths change with it.
  useEffect(() => {
    const reload = () => reloadProjectList(client);
    window.addEventListener(WORKSPACE_DIR_CHANGED_EVENT, reload);
    return () => window.removeEventListener(WORKSPACE_DIR_CHANGED_EVENT, reload);
  }, [client]);

  return {
    settings,
    orchestratorUrl: typeof settings?.orchestratorUrl === "string" ? settings.orchestratorUrl : null,
    /** The stored projects alone. */
    dbProjects,
    projects,
    /** The same projects in the order the lists were merged (settings entries first), not by activity. */
    mergeOrder,
    /** The projects the user sees (managed ones apart). */
    listedProjects,
    projectsLoaded: loaded,
    replaceProject: (updated: ProjectRecord) =>
      updateProjectList(client, (list) => [...list.filter((p) => p.id !== updated.id), updated]),
    addProject: (project: ProjectRecord) => projectCreated(client, project),
    updateProject: (projectId: string, change: (project: ProjectRecord) => ProjectRecord) =>
      updateProjectList(client, (list) => list.map((p) => (p.id === projectId ? change(p) : p))),
    forgetProject: (projectId: string) => {
      updateProjectList(client, (list) => list.filter((p) => p.id !== projectId));
      client.setQueryData<AppSettings | null>(nativeKeys.settings, (current) =>
        current && Array.isArray(current.projects)
          ? { ...current, projects: current.projects.filter((p) => p.id !== projectId) }
          : current,
      );
    },
  };
}

export type DesktopProjects = ReturnType<typeof useDesktopProjects>;
