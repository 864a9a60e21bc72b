import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { mediaVersion, useAssetSource } from "../frame/useAssetSource";
import { isVideoPath, type CanvasMediaRef } from "../media";

const K = "agent.desktop.skillCanvas.assetCanvas";

/** The inspector's media over the whole window: the picture, or the video with its controls and poster. */
export function MediaPreview({
  media,
  projectPath,
  open,
  onClose,
}: {
  media: CanvasMediaRef;
  projectPath: string;
  open: boolean;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const video = isVideoPath(media.path);
  const source = useAssetSource(projectPath, open ? media.path : null, mediaVersion(media), open);
  const poster = useAssetSource(projectPath, open && video ? media.thumbnailPath : null, "", open);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/85" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed inset-0 z-50 grid place-items-center p-10 outline-none"
          onClick={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
          data-testid="asset-media-preview"
        >
          <Dialog.Title className="sr-only">{t(`${K}.mediaPreviewLabel`, { name: media.name })}</Dialog.Title>
          {video ? (
            <video
              src={source ?? undefined}
              poster={media.thumbnailDataUrl || poster || undefined}
              controls
              playsInline
              className="max-h-full max-w-full rounded-md"
            />
          ) : (
            <img
              src={source ?? undefined}
              alt={media.name}
              className="max-h-full max-w-full rounded-md object-contain"
            />
          )}
          <Dialog.Close
            className="absolute top-4 right-4 grid size-9 place-items-center rounded-full bg-white/15 text-white hover:bg-white/25"
            aria-label={t(`${K}.closeMediaPreview`)}
            data-testid="asset-media-preview-close"
          >
            <X className="size-5" />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
