import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { DIALOG_CONTENT_LAYER, DIALOG_OVERLAY_LAYER } from "./dialogLayer";

/** A dialog with a title, a close button and the given body, closed by Escape or a click outside. */
export function ModalShell({
  open,
  onClose,
  title,
  className,
  testId,
  children,
}: {
  open: boolean;
  onClose(): void;
  title: ReactNode;
  /** Size and layout of the dialog box. */
  className: string;
  testId?: string;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className={`${DIALOG_OVERLAY_LAYER} bg-black/50`} />
        <Dialog.Content
          aria-describedby={undefined}
          data-testid={testId}
          className={`${DIALOG_CONTENT_LAYER} top-1/2 left-1/2 flex -translate-x-1/2 -translate-y-1/2 flex-col gap-2 rounded-lg bg-background p-4 text-foreground shadow-xl ${className}`}
        >
          <div className="flex items-center gap-2">
            <Dialog.Title className="min-w-0 flex-1 truncate font-semibold">{title}</Dialog.Title>
            <Dialog.Close className="rounded p-1 hover:bg-accent" aria-label={t("common.close")}>
              <X className="size-4" />
            </Dialog.Close>
          </div>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
