import { X } from "lucide-react";
import { useState } from "react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry, WorkspaceFilePreview } from "../../bridge";
import { Spinner } from "../../shared/ui/Spinner";
import { ComparePlayer, VideoPlayer } from "./ComparePlayer";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { useProjectMediaUrl } from "./mediaUrl";
import { matchSourceVideo } from "./sourceMatch";
import { Tooltip } from "../../shared/ui/Tooltip";

export type PreviewKind = "image" | "video" | "html" | "file";

const extensionKinds: Array<[PreviewKind, string[]]> = [
  ["image", ["avif", "bmp", "gif", "heic", "heif", "jpeg", "jpg", "png", "svg", "webp"]],
  ["video", ["m4v", "mov", "mp4", "mpeg", "mpg", "webm"]],
  ["html", ["html", "htm"]],
];

export function previewKindOf(path: string, previewKind?: string | null): PreviewKind {
  if (previewKind === "image" || previewKind === "video" || previewKind === "html") return previewKind;
  const extension = /\.([^./]+)$/.exec(path)?.[1]?.toLowerCase() ?? "";
  return extensionKinds.find(([, list]) => list.includes(extension))?.[0] ?? "file";
}

// Workspace HTML may run its own scripts, but never with the page's origin.
export const HTML_FRAME_SANDBOX = "allow-forms allow-modals allow-popups allow-scripts";

interface Props {
  projectPath: string;
  entry: WorkspaceEntry;
  file: WorkspaceFilePreview | null;
  error: string | null;
  entries: WorkspaceEntry[];
  onClose(): void;
}

/** A media file or page of the production in place of the board (text and JSON open in the inspector). */
export function FilePreview({ projectPath, entry, file, error, entries, onClose }: Props) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const kind = previewKindOf(entry.path, file?.previewKind);
  const source = kind === "video" ? matchSourceVideo(entries, entry.path) : null;
  let body;
  if (error) body = <p className="text-destructive">{error}</p>;
  else if (kind === "video")
    body = source ? (
      <ComparePlayer projectPath={projectPath} source={source} result={entry} />
    ) : (
      <VideoPlayer projectPath={projectPath} entry={entry} title={k("videoPreview")} />
    );
  else if (kind === "image") body = <ImagePreview projectPath={projectPath} entry={entry} />;
  else if (!file) body = <Spinner />;
  else
    body = (
      <iframe
        title={entry.name}
        sandbox={HTML_FRAME_SANDBOX}
        srcDoc={file.content}
        className="h-full min-h-96 w-full rounded-md border border-border bg-white"
        data-testid="redraw-html-frame"
      />
    );
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2" data-testid="redraw-preview">
      <header className="flex items-center gap-2">
        <Tooltip label={entry.path}>
          <span className="agent-text-caption min-w-0 flex-1 truncate">{entry.path}</span>
        </Tooltip>
        <button
          type="button"
          className="flex size-7 items-center justify-center rounded-md hover:bg-accent"
          aria-label={k("closePreview")}
          onClick={onClose}
          data-testid="redraw-preview-close"
        >
          <X className="size-4" />
        </button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col overflow-auto">{body}</div>
    </div>
  );
}

function ImagePreview({ projectPath, entry }: { projectPath: string; entry: WorkspaceEntry }) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const url = useProjectMediaUrl(projectPath, entry.path);
  const [expanded, setExpanded] = useState(false);
  if (url === "failed") return <p className="text-destructive">{k("mediaLoadFailed")}</p>;
  if (!url) return <Spinner />;
  const alt = k("previewImageAlt", { name: entry.name });
  return (
    <>
      <button type="button" aria-label={k("expandImage")} onClick={() => setExpanded(true)}>
        <img src={url} alt={alt} className="w-full rounded-md object-contain" />
      </button>
      {expanded ? (
        <div className="absolute inset-0 z-20 flex items-center justify-center bg-black/80 p-4">
          <button
            type="button"
            className="absolute inset-0 cursor-default"
            aria-label={k("closeExpandedImageBackdrop")}
            onClick={() => setExpanded(false)}
          />
          <img src={url} alt={alt} className="relative max-h-full max-w-full object-contain" />
          <button
            type="button"
            className="absolute top-2 right-2 flex size-8 items-center justify-center rounded-md bg-black/60 text-white"
            aria-label={k("closeExpandedImage")}
            onClick={() => setExpanded(false)}
          >
            <X className="size-4" />
          </button>
        </div>
      ) : null}
    </>
  );
}
