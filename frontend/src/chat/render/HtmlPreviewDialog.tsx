import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf, invokeUntyped } from "../../bridge";
import type { HtmlPreviewDocument } from "./MessageText";

/**
 * Shows an HTML document from a reply. The frame is sandboxed without
 * "allow-same-origin", so the document runs in an opaque origin: its scripts
 * cannot reach the page, its storage or the native bridge.
 */
export function HtmlPreviewDialog({
  document,
  projectId,
  onClose,
}: {
  document: HtmlPreviewDocument | null;
  projectId: string | null;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<{ id: string; html?: string; error?: string } | null>(null);
  const path = document?.path;
  const id = document?.id ?? "";
  useEffect(() => {
    if (!path || !projectId) return;
    let live = true;
    invokeUntyped("project_read_workspace_file", { projectId, path })
      .then((file) => {
        if (live) setLoaded({ id, html: String((file as { content?: unknown } | null)?.content ?? "") });
      })
      .catch((error: unknown) => {
        if (live) setLoaded({ id, error: errorMessageOf(error) });
      });
    return () => {
      live = false;
    };
  }, [id, path, projectId]);
  const html = document?.html ?? (loaded?.id === id ? loaded.html : undefined);
  const error = loaded?.id === id ? loaded.error : undefined;
  return (
    <Dialog.Root open={document !== null} onOpenChange={(open) => (!open ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-50 flex h-[80vh] w-[min(72rem,92vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-background text-foreground shadow-xl"
          data-testid="html-preview-dialog"
          aria-describedby={undefined}
        >
          <div className="flex items-center justify-between border-b border-border px-4 py-2">
            <Dialog.Title className="truncate font-medium">{document?.title}</Dialog.Title>
            <Dialog.Close aria-label={t("common.close")} className="rounded p-1 hover:bg-muted">
              <X className="size-4" />
            </Dialog.Close>
          </div>
          {error ? (
            <p className="p-4 text-destructive">{error}</p>
          ) : html !== undefined ? (
            <iframe
              title={document?.title ?? "preview"}
              sandbox="allow-scripts"
              referrerPolicy="no-referrer"
              srcDoc={html}
              className="min-h-0 flex-1 rounded-b-lg bg-white"
              data-testid="html-preview-frame"
            />
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
