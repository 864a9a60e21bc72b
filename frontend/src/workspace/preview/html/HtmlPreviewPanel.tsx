import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { DragRegion } from "../../../shared/ui/DragRegion";
import { Spinner } from "../../../shared/ui/Spinner";
import { isStyleGalleryDocument } from "../../../shared/ui/sandboxedHtml/htmlDocument";
import { SandboxedHtmlFrame } from "../../../shared/ui/sandboxedHtml/SandboxedHtmlFrame";
import type { HtmlPreviewState } from "./useHtmlPreviewDocument";
import { IconButton } from "../../../shared/ui/IconButton";

/** An HTML document from a reply or a project file, rendered in an opaque-origin sandboxed frame. */
export function HtmlPreviewPanel({
  document,
  titleBarActions,
  onClose,
}: {
  document: HtmlPreviewState | null;
  titleBarActions?: ReactNode;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const html = document?.html ?? "";
  const gallery = document !== null && isStyleGalleryDocument(document, html);

  let body: ReactNode;
  if (document?.isLoading) {
    body = (
      <div className="flex flex-1 items-center justify-center gap-2 text-muted-foreground">
        <Spinner />
        {t("agent.desktop.htmlPreview.loading")}
      </div>
    );
  } else if (document?.error) {
    body = (
      <p className="p-4 text-destructive" role="alert" data-testid="html-preview-error">
        {document.error}
      </p>
    );
  } else if (document && html.trim() !== "") {
    body = (
      <SandboxedHtmlFrame
        key={document.id}
        html={html}
        copyBridge={gallery}
        title={t("agent.desktop.htmlPreview.iframeTitle")}
        className="mx-3 mb-3 min-h-0 flex-1 rounded-md border border-border bg-white"
        testId="html-preview-frame"
      />
    );
  } else {
    body = (
      <p className="flex flex-1 items-center justify-center text-muted-foreground">
        {t("agent.desktop.htmlPreview.noSelection")}
      </p>
    );
  }

  return (
    <section
      className="flex h-full min-h-0 flex-col"
      aria-label={t("agent.desktop.htmlPreview.panelLabel")}
      data-testid="html-preview-panel"
    >
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">
          {t("agent.desktop.htmlPreview.title")}
          {document?.title ? <span className="ml-2 text-muted-foreground">{document.title}</span> : null}
        </h2>
        {titleBarActions}
        <IconButton
          label={t("agent.desktop.htmlPreview.close")}
          className="no-drag rounded p-1 hover:bg-muted"
          onClick={onClose}
          data-testid="html-preview-close"
        >
          <X className="size-4" />
        </IconButton>
      </DragRegion>
      {body}
    </section>
  );
}
