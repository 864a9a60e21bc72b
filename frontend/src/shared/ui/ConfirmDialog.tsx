import * as Dialog from "@radix-ui/react-dialog";
import { Info, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { DIALOG_CONTENT_LAYER, DIALOG_OVERLAY_LAYER } from "./dialogLayer";

/** Paragraphs of a message: split at blank lines, trimmed, empty ones dropped. */
export function messageParts(message: string): string[] {
  return message
    .split(/\n{2,}/)
    .map((part) => part.trim())
    .filter(Boolean);
}

export function ConfirmDialog({
  isOpen,
  title,
  message,
  confirmText,
  cancelText,
  variant = "destructive",
  disabled = false,
  secondary,
  children,
  onConfirm,
  onCancel,
}: {
  isOpen: boolean;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  variant?: "destructive" | "info";
  disabled?: boolean;
  /** A second way to go on, between cancel and confirm. */
  secondary?: { text: string; onClick(): void };
  /** Shown under the message (a progress, say). */
  children?: ReactNode;
  onConfirm(): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [first, ...rest] = messageParts(message);
  const Icon = variant === "info" ? Info : TriangleAlert;
  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => (!open && !disabled ? onCancel() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className={`${DIALOG_OVERLAY_LAYER} bg-black/40`} />
        <Dialog.Content
          role="alertdialog"
          className={`${DIALOG_CONTENT_LAYER} top-1/2 left-1/2 ${secondary ? "w-[min(35rem,calc(100vw-2rem))]" : "w-[min(26rem,calc(100vw-2rem))]"} -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-foreground shadow-xl`}
          data-testid="confirm-dialog"
        >
          <Dialog.Title className="flex items-center gap-2 font-semibold">
            <Icon className={`size-4 ${variant === "info" ? "text-primary" : "text-destructive"}`} aria-hidden="true" />
            {title}
          </Dialog.Title>
          <Dialog.Description asChild>
            <div className="mt-2 break-words whitespace-pre-line">
              {first ? <p>{first}</p> : null}
              {rest.map((part, i) => (
                <p key={i} className="agent-text-meta mt-2 text-muted-foreground">
                  {part}
                </p>
              ))}
            </div>
          </Dialog.Description>
          {children}
          {/* A narrow window puts the buttons on more lines; none leaves the dialog. */}
          <div className="mt-4 flex flex-wrap justify-end gap-2">
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5 whitespace-nowrap disabled:opacity-50"
              disabled={disabled}
              onClick={onCancel}
            >
              {cancelText ?? t("common.cancel")}
            </button>
            {secondary ? (
              <button
                type="button"
                className="rounded-md border border-border px-3 py-1.5 whitespace-nowrap disabled:opacity-50"
                disabled={disabled}
                onClick={secondary.onClick}
                data-testid="confirm-dialog-secondary"
              >
                {secondary.text}
              </button>
            ) : null}
            <button
              type="button"
              className={`rounded-md px-3 py-1.5 whitespace-nowrap text-white disabled:opacity-50 ${variant === "info" ? "bg-primary" : "bg-destructive"}`}
              disabled={disabled}
              onClick={onConfirm}
              data-testid="confirm-dialog-confirm"
            >
              {confirmText ?? t("common.confirm")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
