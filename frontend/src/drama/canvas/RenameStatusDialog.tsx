import { LoaderCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ModalShell } from "../../shared/ui/ModalShell";
import { renameStatusText, type RenameStatus } from "../../canvas/renameStatus";

const K = "agent.desktop.skillCanvas.assetCanvas";

/** The progress and outcome of renaming a character across the project; it stays open while the rename runs. */
export function RenameStatusDialog({ status, onClose }: { status: RenameStatus | null; onClose(): void }) {
  const { t } = useTranslation();
  const running = status?.state === "running";
  return (
    <ModalShell
      open={status !== null}
      onClose={() => (running ? undefined : onClose())}
      title={t(`${K}.renameStatusTitle`)}
      className="w-[28rem] max-w-[calc(100vw-2rem)]"
      testId="rename-status-dialog"
    >
      {status ? (
        <>
          <p
            className={`flex items-start gap-2 text-sm ${status.state === "failed" ? "text-destructive" : ""}`}
            role="status"
            data-testid="rename-status-text"
          >
            {running ? <LoaderCircle className="mt-0.5 size-4 shrink-0 animate-spin" /> : null}
            {renameStatusText(t, status)}
          </p>
          {running ? null : (
            <div className="flex justify-end">
              <button
                type="button"
                className="rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground"
                onClick={onClose}
                data-testid="rename-status-close"
              >
                {t("common.close")}
              </button>
            </div>
          )}
        </>
      ) : null}
    </ModalShell>
  );
}
