import { useTranslation } from "react-i18next";
import { ModalShell } from "../../shared/ui/ModalShell";
import { SandboxedHtmlFrame } from "../../shared/ui/sandboxedHtml/SandboxedHtmlFrame";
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
    <ModalShell
      open={open}
      onClose={onClose}
      title={title}
      className="h-[80vh] w-[min(1100px,92vw)]"
      testId="visual-style-gallery"
    >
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
          <SandboxedHtmlFrame html={html} title={title} copyBridge className="h-full w-full" />
        )}
      </div>
    </ModalShell>
  );
}
