import * as Dialog from "@radix-ui/react-dialog";
import { HtmlPreviewPanel } from "../workspace/preview/html/HtmlPreviewPanel";
import type { HtmlPreviewState } from "../workspace/preview/html/useHtmlPreviewDocument";

/** The HTML preview over the chat: the document of a reply's "View HTML" button. */
export function HtmlPreviewDialog({ document, onClose }: { document: HtmlPreviewState | null; onClose(): void }) {
  return (
    <Dialog.Root open={document !== null} onOpenChange={(open) => (!open ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-50 flex h-[80vh] w-[min(72rem,92vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-background text-foreground shadow-xl"
          data-testid="html-preview-dialog"
          aria-describedby={undefined}
        >
          <Dialog.Title className="sr-only">{document?.title}</Dialog.Title>
          <HtmlPreviewPanel document={document} onClose={onClose} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
