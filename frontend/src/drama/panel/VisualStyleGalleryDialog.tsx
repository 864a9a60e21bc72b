import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { SandboxedHtmlFrame } from "../../shared/ui/SandboxedHtmlFrame";
import { Spinner } from "../../shared/ui/Spinner";

export function VisualStyleGalleryDialog({
  open,
  html,
  loading,
  failed,
  onClose,
}: {
  open: boolean;
  html: string | null;
  loading: boolean;
  failed: boolean;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const title = t("agent.desktop.dramaWorkspace.visualStyleGalleryTitle");
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 flex h-[80vh] w-[min(1100px,92vw)] -translate-x-1/2 -translate-y-1/2 flex-col gap-2 rounded-lg bg-background p-4 text-foreground shadow-xl"
          data-testid="visual-style-gallery"
        >
          <div className="flex items-center">
            <Dialog.Title className="flex-1 font-semibold">{title}</Dialog.Title>
            <Dialog.Close className="rounded p-1 hover:bg-accent" aria-label={t("common.close")}>
              <X className="size-4" />
            </Dialog.Close>
          </div>
          <div className="min-h-0 flex-1 overflow-hidden rounded-md border border-border bg-white">
            {loading ? (
              <div className="flex h-full items-center justify-center">
                <Spinner />
              </div>
            ) : failed || html === null ? (
              <p className="p-4 text-sm text-destructive">
                {t("agent.desktop.dramaWorkspace.visualStyleGalleryLoadFailed")}
              </p>
            ) : (
              <SandboxedHtmlFrame html={html} title={title} className="h-full w-full" />
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
