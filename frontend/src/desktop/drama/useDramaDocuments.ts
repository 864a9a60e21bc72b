import { useEffect, useMemo, useState } from "react";
import { type WorkspaceEntry, type WorkspaceFilePreview } from "../../bridge";
import { dramaSemanticFilePaths } from "../../drama/model/semanticFiles";
import { readDramaPathContract } from "../../drama/model/pathContract";
import { readDramaProjectConfig } from "../../drama/model/projectConfig";
import { normalizeProjectPath } from "../../shared/lib/projectPath";
import { configCandidates, detectConfigEntry, detectWorkbenchEntry, entriesStamp } from "./dramaFiles";
import { readProjectDocument } from "../../shared/lib/projectText";

/** A value read for one project; another project's value counts as none. */
type Owned<T> = { projectId: string; value: T };

const readFile = readProjectDocument;

/** The first candidate that reads, or null when none does. */
async function readFirst(projectId: string, paths: string[]): Promise<WorkspaceFilePreview | null> {
  for (const path of paths) {
    try {
      return await readFile(projectId, path);
    } catch {
      // The next candidate is tried.
    }
  }
  return null;
}

/**
 * The documents a drama project's panel and canvases show: the project
 * configuration, the semantic documents and the workbench layout. Each is
 * read again when its file changes in the index; an answer for a project no
 * longer current is dropped.
 */
export function useDramaDocuments(projectId: string | null, isDrama: boolean, index: WorkspaceEntry[] | null) {
  const active = isDrama && projectId !== null && index !== null;
  const [config, setConfig] = useState<Owned<WorkspaceFilePreview | null> | null>(null);
  const [semantic, setSemantic] = useState<Owned<WorkspaceFilePreview[]> | null>(null);
  const [workbench, setWorkbench] = useState<Owned<WorkspaceFilePreview | null> | null>(null);

  const configEntry = useMemo(() => (index ? detectConfigEntry(index) : null), [index]);
  const configStamp = entriesStamp([configEntry]);
  useEffect(() => {
    if (!active || !projectId) return;
    let current = true;
    void readFirst(projectId, configCandidates(configEntry?.path ?? null)).then((file) => {
      if (current) setConfig({ projectId, value: file });
    });
    return () => {
      current = false;
    };
    // The stamp stands for the entry: a read follows a change of its size or time.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, projectId, configStamp]);

  const configFile = config && config.projectId === projectId ? config.value : null;
  const pathContract = useMemo(() => readDramaPathContract(configFile), [configFile]);
  const projectConfig = useMemo(() => readDramaProjectConfig(configFile), [configFile]);

  const semanticPaths = useMemo(
    () => (index ? dramaSemanticFilePaths(index, pathContract) : []),
    [index, pathContract],
  );
  const semanticStamp = useMemo(() => {
    const byPath = new Map((index ?? []).map((e) => [normalizeProjectPath(e.path), e]));
    return entriesStamp(semanticPaths.map((p) => byPath.get(p)));
  }, [index, semanticPaths]);
  useEffect(() => {
    if (!active || !projectId) return;
    let current = true;
    void Promise.all(
      semanticPaths.map((path) =>
        readFile(projectId, path).catch((error) => {
          console.debug("[AgentDesktopPage] Drama document not readable", path, error);
          return null;
        }),
      ),
    ).then((files) => {
      if (current) setSemantic({ projectId, value: files.filter((f): f is WorkspaceFilePreview => f !== null) });
    });
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, projectId, semanticStamp]);

  const workbenchEntry = useMemo(() => (index ? detectWorkbenchEntry(index) : null), [index]);
  const workbenchStamp = entriesStamp([workbenchEntry]);
  useEffect(() => {
    if (!active || !projectId) return;
    let current = true;
    if (!workbenchEntry) {
      setWorkbench({ projectId, value: null });
      return;
    }
    readFile(projectId, workbenchEntry.path)
      .catch((error) => {
        console.error("[AgentDesktopPage] Failed to load drama workbench definition", error);
        return null;
      })
      .then((file) => {
        if (current) setWorkbench({ projectId, value: file });
      });
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, projectId, workbenchStamp]);

  const own = <T>(owned: Owned<T> | null, none: T): T =>
    active && owned?.projectId === projectId ? owned.value : none;
  return {
    configFile: own(config, null),
    projectConfig,
    pathContract,
    semanticFiles: own(semantic, [] as WorkspaceFilePreview[]),
    workbenchFile: own(workbench, null),
    /** A file the page itself just wrote or read back. */
    setConfigFile: (file: WorkspaceFilePreview) => projectId && setConfig({ projectId, value: file }),
    setWorkbenchFile: (file: WorkspaceFilePreview) => projectId && setWorkbench({ projectId, value: file }),
  };
}

export type DramaDocuments = ReturnType<typeof useDramaDocuments>;
