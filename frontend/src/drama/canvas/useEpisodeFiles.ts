// A project file the canvas shows and edits, read again when the index shows
// a new size or time. After the canvas wrote it, the written file is taken
// as is.
import { useEffect, useState } from "react";
import type { WorkspaceFilePreview } from "../../bridge";
import type { WorkspaceEntry } from "../../shared/canvas/media";
import { readProjectFile } from "../../shared/lib/projectText";

interface Loaded {
  path: string;
  file: WorkspaceFilePreview | null;
}

export function useProjectFile(projectId: string, entry: WorkspaceEntry | null) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const version = entry ? `${entry.path}\n${entry.size ?? ""}\n${entry.modifiedAt ?? ""}` : "";
  useEffect(() => {
    if (!entry) return;
    let live = true;
    // A different file clears the old text while it is read.
    setLoaded((current) => (current?.path === entry.path ? current : null));
    void readProjectFile(projectId, entry.path).then((file) => {
      if (!live) return;
      // A failed re-read of the same file keeps what was shown.
      setLoaded((current) => (file === null && current?.path === entry.path ? current : { path: entry.path, file }));
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, version]);
  const current = entry && loaded?.path === entry.path ? loaded : null;
  return {
    file: current?.file ?? null,
    text: current?.file?.content ?? null,
    loading: entry !== null && current === null,
    set: (file: WorkspaceFilePreview) => entry && setLoaded({ path: entry.path, file }),
  };
}
