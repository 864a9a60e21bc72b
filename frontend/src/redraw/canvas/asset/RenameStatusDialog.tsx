// The modal status of a character rename: scanning, then what the workflow
// changed or that it failed. It closes only when the user closes it.
import * as Dialog from "@radix-ui/react-dialog";
import { useTranslation } from "react-i18next";
import { Spinner } from "../../../shared/ui/Spinner";
import { K } from "./assetParts";
import { renameStatusText, type RenameStatus } from "../../../canvas/renameStatus";

export function RenameStatusDialog({ status, onClose }: { status: RenameStatus | null; onClose(): void }) {
  const { t, i18n } = useTranslation();
  const running = status?.state === "running";
  return (
    <Dialog.Root open={status !== null} onOpenChange={(open) => !open && !running && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-lg border border-border bg-background p-5 text-foreground shadow-xl"
          data-testid="redraw-rename-status"
          lang={i18n.language}
        >
          <Dialog.Title className="font-semibold">{t(`${K}.assetCanvas.renameStatusTitle`)}</Dialog.Title>
          <p className="mt-2 text-sm" data-state={status?.state}>
            {running ? <Spinner className="mr-1 inline size-3" /> : null}
            {status ? renameStatusText(t, status) : null}
          </p>
          <div className="mt-4 flex justify-end">
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5 hover:bg-accent disabled:opacity-50"
              disabled={running}
              onClick={onClose}
            >
              {t("common.close")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
