// The texts of the files a redraw project's canvases build their models
// from, read again when their entry in the project's index changes.
import { useEffect, useMemo, useRef, useState } from "react";
import { type WorkspaceEntry, type WorkspaceFilePreview } from "../../bridge";
import { normalizePath } from "../../canvas/names";
import { readDocumentOrRefusal, type RefusedDocument } from "../../shared/lib/textFile";

export interface ProjectFileText {
  path: string;
  content: string;
  modifiedAt: WorkspaceFilePreview["modifiedAt"];
  /** The version a guarded write names (textFile). */
  version?: WorkspaceFilePreview["version"];
}

const stampOf = (entry: WorkspaceEntry | undefined) => (entry ? `${entry.size ?? ""}:${entry.modifiedAt ?? ""}` : "");

type Read = { file: ProjectFileText | null; refused: RefusedDocument | null };
const NO_REFUSALS: RefusedDocument[] = [];

/**
 * The texts of `paths`, each read again only when its listing entry changes.
 * Missing files are left out; one that is there but refused on read (too
 * large, not UTF-8, unreadable) is left out of the texts and reported with
 * its reason in `refused`.
 */
export function useFileTexts(projectId: string, paths: readonly string[], entries: readonly WorkspaceEntry[] | null) {
  const cache = useRef(new Map<string, { stamp: string; read: Read }>());
  const [texts, setTexts] = useState<Map<string, ProjectFileText>>(new Map());
  const [refused, setRefused] = useState<RefusedDocument[]>(NO_REFUSALS);
  const [loading, setLoading] = useState(true);
  const byPath = useMemo(
    () => new Map((entries ?? []).map((entry) => [normalizePath(entry.path).toLowerCase(), entry])),
    [entries],
  );
  const wanted = useMemo(
    () => paths.map((path) => ({ path, stamp: stampOf(byPath.get(path.toLowerCase())) })),
    [paths, byPath],
  );
  const key = wanted.map((item) => `${item.path}|${item.stamp}`).join("\n");
  useEffect(() => {
    if (entries === null) return;
    let live = true;
    setLoading(true);
    void (async () => {
      const next = new Map<string, ProjectFileText>();
      const nextRefused: RefusedDocument[] = [];
      for (const { path, stamp } of wanted) {
        if (!stamp) continue;
        const cached = cache.current.get(path);
        let read = cached && cached.stamp === stamp ? cached.read : undefined;
        if (read === undefined) {
          const { file: preview, refused } = await readDocumentOrRefusal(projectId, path);
          const file = preview
            ? { path, content: preview.content ?? "", modifiedAt: preview.modifiedAt, version: preview.version }
            : null;
          read = { file, refused };
          cache.current.set(path, { stamp, read });
        }
        if (read.file) next.set(path, read.file);
        if (read.refused) nextRefused.push(read.refused);
      }
      if (live) {
        setTexts(next);
        setRefused(nextRefused.length ? nextRefused : NO_REFUSALS);
        setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key names the paths and their stamps
  }, [projectId, key, entries === null]);
  return { texts, loading, refused };
}
