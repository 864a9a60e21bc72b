import { useCallback, useEffect, useRef, useState } from "react";
import { listenEvent, type ProjectRecord } from "../../bridge";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useStableCallback } from "../../shared/useStableCallback";

export const SCHEDULED_CONVERSATION_EVENT = "scheduled-task-conversation-created";

/**
 * The conversation lists of the projects: loading them, the archived ones on
 * request, and a project's list read again when a scheduled run made a
 * conversation of its own.
 */
export function useConversationLists(persistence: ConversationPersistence, projects: ProjectRecord[]) {
  const { setProjectConversations, loadProjectConversations } = persistence;
  const [includeArchived, setIncludeArchived] = useState<Record<string, boolean>>({});
  const listLoading = useRef(false);
  const includeArchivedRef = useRef(includeArchived);
  useEffect(() => {
    includeArchivedRef.current = includeArchived;
  }, [includeArchived]);

  const loadConversationLists = useCallback(async () => {
    if (listLoading.current || projects.length === 0) return;
    listLoading.current = true;
    try {
      const results = await Promise.all(
        projects.map((p) =>
          loadProjectConversations(p.id, false).then(
            (list) => [p.id, list] as const,
            (error) => {
              console.error("[AgentDesktopPage] Failed to load conversation list", error);
              return null;
            },
          ),
        ),
      );
      setProjectConversations((all) => {
        const next = { ...all };
        for (const entry of results) {
          if (!entry) continue;
          const [id, fresh] = entry;
          const seen = new Set(fresh.map((c) => c.id));
          const keptArchived = (all[id] ?? []).filter((c) => c.archived && !seen.has(c.id));
          next[id] = [...fresh, ...keptArchived];
        }
        return next;
      });
    } finally {
      listLoading.current = false;
    }
    // The list callback is renewed when the project list changes, not on every conversation change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projects.map((p) => p.id).join("\n")]);

  const reloadProjectConversations = useStableCallback(async (projectId: string, archived: boolean) => {
    try {
      const list = await loadProjectConversations(projectId, archived);
      setProjectConversations((all) => ({ ...all, [projectId]: list }));
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to load conversation list", error);
    }
  });
  /** Reads a project's list again, with its archived conversations while they are shown. */
  const reloadProject = useCallback(
    (projectId: string) => reloadProjectConversations(projectId, includeArchivedRef.current[projectId] ?? false),
    [reloadProjectConversations],
  );

  // A scheduled run made a conversation of its own: its project's list gains it.
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent<{ projectId?: unknown }>(SCHEDULED_CONVERSATION_EVENT, ({ payload }) => {
      const projectId = typeof payload?.projectId === "string" ? payload.projectId : "";
      if (projectId) void reloadProject(projectId);
    }).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.error("[AgentDesktopPage] Failed to listen for scheduled task conversations", error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [reloadProject]);

  return {
    includeArchived,
    archivedVisible: Object.values(includeArchived).some(Boolean),
    loadConversationLists,
    reloadProjectConversations,
    reloadProject,
    /** Shows or hides the archived conversations of every project and reads the lists again. */
    showArchived: async (show: boolean) => {
      const flags: Record<string, boolean> = {};
      for (const p of projects) flags[p.id] = show;
      setIncludeArchived(flags);
      await Promise.all(projects.map((p) => reloadProjectConversations(p.id, show)));
    },
  };
}

export type ConversationLists = ReturnType<typeof useConversationLists>;
