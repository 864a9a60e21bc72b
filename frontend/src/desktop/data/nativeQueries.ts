// What the desktop reads from the native side and several views share: the
// settings, the project list, the project types, the gateway's models and the
// version. Native answers change only through the page's own writes, which
// invalidate them here, so none goes stale by itself or is fetched again on
// focus.
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { gatewayApi } from "../../account/accountApi";
import {
  invokeCommand,
  type AppSettings,
  type GatewayModel,
  type ProjectRecord,
  type WorkflowProjectType,
} from "../../bridge";
import { SETTINGS_KEY, useSettingsQuery, writeSettings } from "../../shared/settingsQuery";

export const nativeKeys = {
  settings: SETTINGS_KEY,
  projects: ["native", "projects"],
  workflowTypes: ["native", "workflow-project-types"],
  models: ["native", "gateway-models"],
  version: ["native", "version"],
} as const;

const NATIVE_DATA = { staleTime: Infinity, refetchOnWindowFocus: false, retry: false } as const;

/** A value read once; a failed read is logged and gives `fallback`. */
function useNativeValue<T>(key: readonly string[], read: () => Promise<T>, fallback: T, what: string): T {
  const { data } = useQuery({
    queryKey: key,
    queryFn: () =>
      read().catch((error) => {
        console.error(`[AgentDesktopPage] Failed to load ${what}`, error);
        return fallback;
      }),
    ...NATIVE_DATA,
  });
  return data ?? fallback;
}

/** The settings; null while loading or when they could not be read. */
export function useSettings(): AppSettings | null {
  return useSettingsQuery().data ?? null;
}

/** Saves the settings and has every view read them again. */
export const saveSettings = writeSettings;

/** The stored projects; `loaded` once the first answer, or failure, is in. */
export function useProjectList(onError: (error: unknown) => void) {
  const query = useQuery({
    queryKey: nativeKeys.projects,
    queryFn: () =>
      invokeCommand("project_list").catch((error) => {
        onError(error);
        throw error;
      }),
    ...NATIVE_DATA,
  });
  return { projects: query.data ?? NO_PROJECTS, loaded: !query.isPending };
}
const NO_PROJECTS: ProjectRecord[] = [];

/** Changes the cached project list where the native side already changed the project. */
export function updateProjectList(client: QueryClient, change: (list: ProjectRecord[]) => ProjectRecord[]) {
  client.setQueryData<ProjectRecord[]>(nativeKeys.projects, (list) => change(list ?? []));
}

/** A created project: in the list at once, and the list read again. */
export function projectCreated(client: QueryClient, project: ProjectRecord) {
  updateProjectList(client, (list) => [...list.filter((p) => p.id !== project.id), project]);
  void client.invalidateQueries({ queryKey: nativeKeys.projects });
}

/** Reads the project list again (the workspace folder moved); a failure keeps the list. */
export function reloadProjectList(client: QueryClient) {
  client
    .fetchQuery({ queryKey: nativeKeys.projects, queryFn: () => invokeCommand("project_list"), staleTime: 0 })
    .catch((error) => console.error("[AgentDesktopPage] Failed to reload projects", error));
}

/** The project types the native side offers; null when they could not be read. */
export function useWorkflowProjectTypes(): WorkflowProjectType[] | null {
  return useNativeValue<WorkflowProjectType[] | null>(
    nativeKeys.workflowTypes,
    () => invokeCommand("project_list_workflow_project_types"),
    null,
    "project workflow types",
  );
}

/** The gateway's models; a failed load leaves the list empty until asked again. */
export function useGatewayModels(onError: (error: unknown) => void) {
  const query = useQuery({
    queryKey: nativeKeys.models,
    queryFn: () =>
      gatewayApi.listModels().catch((error) => {
        onError(error);
        throw error;
      }),
    ...NATIVE_DATA,
  });
  return { models: query.data ?? NO_MODELS, reload: () => query.refetch() };
}
const NO_MODELS: GatewayModel[] = [];

export function useAppVersion(): string {
  return useNativeValue(nativeKeys.version, () => invokeCommand("plugin:app|version"), "", "app version");
}
