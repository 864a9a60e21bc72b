import { useEffect, useMemo, useState } from "react";
import { type WorkspaceEntry, type WorkspaceFilePreview } from "../bridge";
import { dramaSemanticFilePaths } from "./model/semanticFiles";
import { readDramaPathContract } from "./model/pathContract";
import { readDramaProjectConfig } from "./model/projectConfig";
import { normalizeProjectPath } from "../shared/lib/projectPath";
import { configCandidates, detectConfigEntry, detectWorkbenchEntry, entriesStamp } from "./dramaFiles";
import { readDocumentOrRefusal, type DocumentRead } from "../shared/lib/textFile";

/** A value read for one project; another project's value counts as none. */
type Owned<T> = { projectId: string; value: T };

/**
 * The first candidate that is there: its file, or why it was refused. A
 * refused document is not passed over for the next candidate: the settings
 * it holds are not those of another file.
 */
async function readFirst(projectId: string, paths: string[]): Promise<DocumentRead> {
  for (const path of paths) {
    const read = await readDocumentOrRefusal(projectId, path);
    if (read.file || read.refused) return read;
  }
  return { file: null, refused: null };
}

/**
 * A settings document that is there but is not JSON is unreadable, with the
 * parser's reason, not an incomplete one; its file stays, so a save refuses
 * to write over what the user has to mend.
 */
function withBrokenJsonRefused(read: DocumentRead | null): DocumentRead | null {
  if (!read?.file || read.refused) return read;
  try {
    JSON.parse(read.file.content.replace(/^\uFEFF/, ""));
    return read;
  } catch (failure) {
    const reason = failure instanceof Error ? failure.message : String(failure);
    return { ...read, refused: { path: read.file.path, error: `JSON 解析错误: ${reason}` } };
  }
}

/**
 * The documents a drama project's panel and canvases show: the project
 * configuration, the semantic documents and the workbench layout. Each is
 * read again when its file changes in the index; an answer for a project no
 * longer current is dropped.
 */
export function useDramaDocuments(projectId: string | null, isDrama: boolean, index: WorkspaceEntry[] | null) {
  const active = isDrama && projectId !== null && index !== null;
  const [config, setConfig] = useState<Owned<DocumentRead> | null>(null);
  const [semantic, setSemantic] = useState<Owned<DocumentRead[]> | null>(null);
  const [workbench, setWorkbench] = useState<Owned<DocumentRead> | null>(null);

  const configEntry = useMemo(() => (index ? detectConfigEntry(index) : null), [index]);
  const configStamp = entriesStamp([configEntry]);
  useEffect(() => {
    if (!active || !projectId) return;
    let current = true;
    void readFirst(projectId, configCandidates(configEntry?.path ?? null)).then((read) => {
      if (current) setConfig({ projectId, value: read });
    });
    return () => {
      current = false;
    };
    // The stamp stands for the entry: a read follows a change of its size or time.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, projectId, configStamp]);

  const configFile = config && config.projectId === projectId ? config.value.file : null;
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
    void Promise.all(semanticPaths.map((path) => readDocumentOrRefusal(projectId, path))).then((reads) => {
      if (current) setSemantic({ projectId, value: reads });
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
      setWorkbench({ projectId, value: { file: null, refused: null } });
      return;
    }
    void readDocumentOrRefusal(projectId, workbenchEntry.path).then((read) => {
      if (read.refused) console.error("[AgentDesktopPage] Failed to load drama workbench definition", read.refused);
      if (current) setWorkbench({ projectId, value: read });
    });
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, projectId, workbenchStamp]);

  const own = <T>(owned: Owned<T> | null, none: T): T =>
    active && owned?.projectId === projectId ? owned.value : none;
  const semanticReads = own(semantic, [] as DocumentRead[]);
  const semanticFiles = useMemo(() => semanticReads.flatMap((read) => (read.file ? [read.file] : [])), [semanticReads]);
  const ownConfig = own(config, null);
  const configRead = useMemo(() => withBrokenJsonRefused(ownConfig), [ownConfig]);
  const workbenchRead = own(workbench, null);
  // Every document that is there but could not be read: shown with its reason, never taken as missing.
  const refused = useMemo(
    () => [configRead, workbenchRead, ...semanticReads].flatMap((read) => (read?.refused ? [read.refused] : [])),
    [configRead, workbenchRead, semanticReads],
  );
  return {
    configFile: configRead?.file ?? null,
    /** Why the settings document, there, could not be read; null when it was read or is absent. */
    configRefused: configRead?.refused ?? null,
    refusedDocuments: refused,
    projectConfig,
    pathContract,
    semanticFiles,
    workbenchFile: workbenchRead?.file ?? null,
    /** A file the page itself just wrote or read back. */
    setConfigFile: (file: WorkspaceFilePreview) =>
      projectId && setConfig({ projectId, value: { file, refused: null } }),
    setWorkbenchFile: (file: WorkspaceFilePreview) =>
      projectId && setWorkbench({ projectId, value: { file, refused: null } }),
  };
}
