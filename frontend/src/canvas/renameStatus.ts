// A character rename across a project, as the drama and redraw asset canvases
// report it in their status dialogs.
import type { TFunction } from "i18next";

/** A rename in progress or finished, shown until the user closes it. */
export interface RenameStatus {
  from: string;
  to: string;
  state: "running" | "done" | "failed";
  scanned?: number;
  files?: number;
}

const K = "agent.desktop.skillCanvas.assetCanvas";

/** What the dialog says: the scan while it runs, then what changed or that it failed. */
export function renameStatusText(t: TFunction, status: RenameStatus): string {
  const names = { from: status.from, to: status.to };
  if (status.state === "running") return t(`${K}.renameScanning`, names);
  if (status.state === "failed") return t(`${K}.renameFailed`);
  return t(`${K}.renameSuccess`, { ...names, scanned: status.scanned ?? 0, files: status.files ?? 0 });
}
