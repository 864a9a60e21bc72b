import * as Dialog from "@radix-ui/react-dialog";
import { Search, X } from "lucide-react";
import { memo, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { frontendLogger, type ProjectRecord, type WorkspaceEntry } from "../bridge";
import { Spinner } from "../shared/ui/Spinner";
import { useStableCallback } from "../shared/useStableCallback";
import { indexProjectFiles } from "./projectIndex";
import { createSearch, prepareSearch, searchItems, skipAppFolder, type SearchItem } from "./projectFileSearch";
import { formatFileSize } from "./workspaceRecords";

interface Indexed {
  items: SearchItem[];
  failures: number;
  loading: boolean;
}

/**
 * Indexes every project the user named (managed scratch projects aside) while
 * open; a newer run (the project list changed) voids an older one's answers.
 */
function useProjectFileIndex(open: boolean, projects: ProjectRecord[]): Indexed {
  const [state, setState] = useState<Indexed>({ items: [], failures: 0, loading: false });
  // The desktop hands a new list object on many renders; only a changed project list indexes again.
  const named = useRef<ProjectRecord[]>([]);
  named.current = projects.filter((p) => !p.managed);
  const signature = named.current.map((p) => `${p.id}\u0000${p.name}\u0000${p.path}`).join("\n");
  useEffect(() => {
    if (!open) return;
    let current = true;
    const listed = named.current;
    setState((s) => ({ ...s, loading: true }));
    void Promise.all(
      listed.map((project) =>
        indexProjectFiles(project.id, skipAppFolder).then(
          (entries) => ({ project, entries }),
          (failure: unknown) => {
            frontendLogger.error("[AgentDesktopPage] Failed to index project files", failure);
            return null;
          },
        ),
      ),
    ).then((results) => {
      if (!current) return;
      const indexed = results.filter((r): r is { project: ProjectRecord; entries: WorkspaceEntry[] } => r !== null);
      setState({ items: searchItems(indexed), failures: results.length - indexed.length, loading: false });
    });
    return () => {
      current = false;
    };
  }, [open, signature]);
  return state;
}

/** Searches file names and paths across all projects; a result opens in its project. */
export function ProjectFileSearchDialog({
  open,
  projects,
  onOpenChange,
  onOpenResult,
}: {
  open: boolean;
  projects: ProjectRecord[];
  onOpenChange(open: boolean): void;
  onOpenResult(item: SearchItem): void;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const { items, failures, loading } = useProjectFileIndex(open, projects);
  const prepared = useMemo(() => prepareSearch(items), [items]);
  // The results follow the typed text in an interruptible render, so a key press is answered at once.
  const deferredQuery = useDeferredValue(query);
  const search = useMemo(() => createSearch(prepared), [prepared]);
  const { count, shown } = useMemo(() => search(deferredQuery), [search, deferredQuery]);
  const pick = useStableCallback((item: SearchItem) => {
    setQuery("");
    onOpenResult(item);
  });

  const status = loading
    ? t("agent.desktop.searchFilesLoading")
    : prepared.length === 0
      ? t("agent.desktop.searchFilesEmpty")
      : count === 0
        ? t("agent.desktop.searchFilesNoMatches")
        : null;
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) setQuery("");
        onOpenChange(next);
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-[12vh] left-1/2 z-50 flex max-h-[72vh] w-[min(40rem,92vw)] -translate-x-1/2 flex-col rounded-lg border border-border bg-background text-foreground shadow-xl"
          data-testid="project-file-search-dialog"
        >
          <div className="flex items-start gap-2 px-4 pt-4">
            <div className="min-w-0 flex-1">
              <Dialog.Title className="font-semibold">{t("agent.desktop.searchTitle")}</Dialog.Title>
              <Dialog.Description className="agent-text-meta mt-1 text-muted-foreground">
                {t("agent.desktop.searchDescription")}
              </Dialog.Description>
            </div>
            <Dialog.Close
              className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
              aria-label={t("common.close")}
            >
              <X className="size-4" />
            </Dialog.Close>
          </div>
          <label className="mx-4 mt-3 flex items-center gap-2 rounded-md border border-border px-2 focus-within:ring-2 focus-within:ring-ring">
            <Search className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
            <input
              autoFocus
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              placeholder={t("agent.desktop.searchPlaceholder")}
              className="h-9 min-w-0 flex-1 bg-transparent text-sm outline-none"
              data-testid="project-file-search-input"
            />
          </label>
          <div className="mt-3 flex items-center gap-2 px-4 text-sm">
            <span className="font-medium">{t("agent.desktop.searchFilesHeading")}</span>
            {!loading && count > 0 ? (
              <span className="agent-text-meta text-muted-foreground" data-testid="project-file-search-count">
                {t("agent.desktop.searchFilesCount", { count })}
              </span>
            ) : null}
            {loading ? <Spinner className="size-3.5 text-muted-foreground" /> : null}
          </div>
          {failures > 0 ? (
            <p className="mx-4 mt-2 text-sm text-destructive" role="alert">
              {t("agent.desktop.searchFilesPartialError", { count: failures })}
            </p>
          ) : null}
          <div className="mt-2 min-h-24 flex-1 overflow-y-auto px-2 pb-3 text-sm">
            {status ? (
              <p className="px-2 py-2 text-muted-foreground" data-testid="project-file-search-status">
                {status}
              </p>
            ) : (
              <SearchResults shown={shown} onPick={pick} />
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The result rows; a keystroke re-renders them only once the results change. */
const SearchResults = memo(function SearchResults({
  shown,
  onPick,
}: {
  shown: SearchItem[];
  onPick(item: SearchItem): void;
}) {
  return (
    <ul className="flex flex-col gap-0.5">
      {shown.map((item) => (
        <li key={`${item.projectId}:${item.entry.path}`}>
          <button
            type="button"
            className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent"
            onClick={() => onPick(item)}
            data-testid="project-file-search-result"
          >
            <span className="min-w-0 flex-1 truncate">{item.entry.path}</span>
            <span className="agent-text-meta max-w-40 shrink-0 truncate text-muted-foreground">{item.projectName}</span>
            <span className="agent-text-meta w-16 shrink-0 text-right text-muted-foreground">
              {formatFileSize(item.entry.size)}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
});
