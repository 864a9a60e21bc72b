// The texts of an episode's video-prompt file and grouping plan, read again
// when the index shows a new size or time. The prompt text can also be set
// directly after the canvas wrote it.
import { useEffect, useState } from "react";
import type { WorkspaceEntry } from "../../shared/canvas/media";
import { readProjectText } from "../projectText";

export interface LoadedText {
  path: string;
  text: string | null;
}

export function useProjectText(projectId: string, entry: WorkspaceEntry | null) {
  const [loaded, setLoaded] = useState<LoadedText | null>(null);
  const version = entry ? `${entry.path}\n${entry.size ?? ""}\n${entry.modifiedAt ?? ""}` : "";
  useEffect(() => {
    if (!entry) return;
    let live = true;
    // A different file clears the old text while it is read.
    setLoaded((current) => (current?.path === entry.path ? current : null));
    void readProjectText(projectId, entry.path).then((text) => {
      if (!live) return;
      // A failed re-read of the same file keeps what was shown.
      setLoaded((current) => (text === null && current?.path === entry.path ? current : { path: entry.path, text }));
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, version]);
  const current = entry && loaded?.path === entry.path ? loaded : null;
  return {
    text: current?.text ?? null,
    loading: entry !== null && current === null,
    set: (text: string) => entry && setLoaded({ path: entry.path, text }),
  };
}
