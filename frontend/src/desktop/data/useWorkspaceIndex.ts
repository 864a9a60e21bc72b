import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorMessageOf, invokeCommand, type WorkspaceEntry } from "../../bridge";

const indexKey = (projectId: string | null) => ["native", "workspace-index", projectId] as const;

/**
 * The project folder's file index, read when a workflow panel needs it and
 * again every few seconds while the agent works in the project (it writes
 * the files the panels summarise). Equal answers keep the old list.
 */
export function useWorkspaceIndex(projectId: string | null, enabled: boolean, agentWorking: boolean) {
  const client = useQueryClient();
  const query = useQuery({
    queryKey: indexKey(projectId),
    queryFn: () => invokeCommand("project_collect_workspace_index", { projectId: projectId! }),
    enabled: enabled && projectId !== null,
    staleTime: Infinity,
    refetchOnWindowFocus: false,
    retry: false,
    refetchInterval: agentWorking ? 2500 : false,
  });
  return {
    index: (query.data ?? null) as WorkspaceEntry[] | null,
    loading: query.isFetching,
    error: query.error ? errorMessageOf(query.error) : null,
    reload: () => client.invalidateQueries({ queryKey: indexKey(projectId) }),
  };
}

export type WorkspaceIndexState = ReturnType<typeof useWorkspaceIndex>;
