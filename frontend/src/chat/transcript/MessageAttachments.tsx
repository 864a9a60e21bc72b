import { File, FileText, Folder, Music, Play } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { ProjectionMessage } from "../../bridge";
import { usePlayableAddress } from "../../shared/media/admittedFile";
import { VideoPosterFrame } from "../../shared/media/VideoPosterFrame";
import { attachmentKind, extensionOf, type AttachmentKind } from "../attachments/attachmentKinds";
import type { MessageTextActions } from "../render/MessageText";
import { metadataOf } from "../turn/messageMetadata";

interface ShownAttachment {
  kind: AttachmentKind;
  name: string;
  path: string;
  openPath: string;
  thumbnail: string;
  preview: string;
  isDirectory: boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The attachments recorded with a message, as the transcript shows them. */
export function attachmentsOf(message: ProjectionMessage): ShownAttachment[] {
  const list = metadataOf(message).attachments;
  if (!Array.isArray(list)) return [];
  return (list as unknown[])
    .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null)
    .map((a) => {
      const path = text(a.path) || text(a.externalPath) || text(a.localPath) || text(a.url);
      const name = text(a.name) || path.split(/[\\/]/).pop() || "attachment";
      const thumbnail = text(a.thumbnailUrl) || text(a.thumbnailDataUrl);
      const isDirectory = a.isDirectory === true;
      return {
        kind: attachmentKind({ path, name, isDirectory, thumbnailUrl: thumbnail || undefined }),
        name,
        path,
        openPath: text(a.externalPath) || text(a.path),
        thumbnail,
        preview: text(a.previewUrl) || text(a.mediaUrl) || text(a.url),
        isDirectory,
      };
    });
}

const KIND_ICONS = { audio: Music, text: FileText, folder: Folder, file: File, image: File, video: File };

function Tile({ attachment }: { attachment: ShownAttachment }) {
  const { t } = useTranslation();
  const extension = extensionOf(attachment.name || attachment.path).toUpperCase();
  const video = usePlayableAddress(attachment.kind === "image" ? "" : attachment.preview);
  if (attachment.thumbnail)
    return <img src={attachment.thumbnail} alt="" draggable={false} className="size-full object-cover" />;
  if (attachment.preview && attachment.kind === "image")
    return <img src={attachment.preview} alt="" draggable={false} className="size-full object-cover" />;
  if (attachment.preview && video === null) return <span className="size-full bg-muted" />;
  if (video)
    return (
      <VideoPosterFrame
        src={video}
        name={attachment.name}
        captureClassName="opacity-0"
        captureAriaHidden
        posterOverlay={
          <span className="absolute inset-0 flex items-center justify-center bg-black/20">
            <Play className="size-5 fill-white text-white" aria-hidden="true" />
          </span>
        }
      />
    );
  return (
    <span className="flex size-full flex-col items-center justify-center gap-0.5 p-1 text-center text-[10px] leading-tight text-muted-foreground">
      {attachment.kind === "video" ? <span>{t("agent.desktop.videoPosterPreviewUnavailable")}</span> : null}
      <span className="font-medium">{extension}</span>
    </span>
  );
}

/** Images and videos as small tiles, other files and folders as pills; a file opens in the side panel. */
export function MessageAttachments({ message, actions }: { message: ProjectionMessage; actions?: MessageTextActions }) {
  const list = attachmentsOf(message);
  if (list.length === 0) return null;
  return (
    <div className="mt-1 flex flex-wrap justify-end gap-1.5" data-testid="message-attachments">
      {list.map((attachment, i) => {
        const label = `${attachment.kind} attachment: ${attachment.name}`;
        const media = attachment.kind === "image" || attachment.kind === "video";
        const Icon = KIND_ICONS[attachment.kind];
        const content = media ? (
          <Tile attachment={attachment} />
        ) : (
          <>
            <Icon className="size-3.5 shrink-0" aria-hidden="true" />
            <span className="truncate">{attachment.name}</span>
            {attachment.isDirectory ? null : (
              <span className="text-muted-foreground">{extensionOf(attachment.name).toUpperCase()}</span>
            )}
          </>
        );
        const className = media
          ? "relative size-16 shrink-0 overflow-hidden rounded-md border border-border bg-muted"
          : "flex max-w-60 items-center gap-1.5 rounded-full bg-muted px-2.5 py-1 text-xs";
        if (attachment.isDirectory || !attachment.openPath)
          return (
            <span key={i} className={className} aria-label={label} role="img">
              {content}
            </span>
          );
        return (
          <button
            key={i}
            type="button"
            className={`${className} hover:opacity-90`}
            aria-label={label}
            onClick={() => {
              if (!actions?.onOpenWorkspaceLink?.(attachment.openPath))
                console.warn("[ChatTranscript] Unhandled local markdown link", attachment.openPath);
            }}
          >
            {content}
          </button>
        );
      })}
    </div>
  );
}
