// The texts of the files a redraw project's canvases build their models
// from, read again when their entry in the project's index changes.
import { useEffect, useMemo, useRef, useState } from "react";
import { type WorkspaceEntry, type WorkspaceFilePreview } from "../../bridge";
import { normalizePath } from "../../canvas/names";
import { readProjectDocument } from "../../shared/lib/projectText";

export interface ProjectFileText {
  path: string;
  content: string;
  modifiedAt: WorkspaceFilePreview["modifiedAt"];
  /** The version a guarded write names (textFile). */
  version?: WorkspaceFilePreview["version"];
}

const stampOf = (entry: WorkspaceEntry | undefined) => (entry ? `${entry.size ?? ""}:${entry.modifiedAt ?? ""}` : "");

/**
 * The texts of `paths` (a failed read counts as missing), each read again
 * only when its listing entry changes. Missing files are left out.
 */
export function useFileTexts(projectId: string, paths: readonly string[], entries: readonly WorkspaceEntry[] | null) {
  const cache = useRef(new Map<string, { stamp: string; file: ProjectFileText | null }>());
  const [texts, setTexts] = useState<Map<string, ProjectFileText>>(new Map());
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
      for (const { path, stamp } of wanted) {
        if (!stamp) continue;
        const cached = cache.current.get(path);
        let file = cached && cached.stamp === stamp ? cached.file : undefined;
        if (file === undefined) {
          try {
            const preview = await readProjectDocument(projectId, path);
            file = { path, content: preview.content ?? "", modifiedAt: preview.modifiedAt, version: preview.version };
          } catch {
            file = null;
          }
          cache.current.set(path, { stamp, file });
        }
        if (file) next.set(path, file);
      }
      if (live) {
        setTexts(next);
        setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key names the paths and their stamps
  }, [projectId, key, entries === null]);
  return { texts, loading };
}
