// What a redraw asset node is given by its canvas.
import type { Node } from "@xyflow/react";
import type { CanvasMediaRef } from "../../../canvas/media";
import type { RenameStatus } from "../../../canvas/renameStatus";
import type { RedrawAsset } from "../model/assetModel";
import type { RedrawMediaRole } from "../model/inspectorSelections";
import type { RedrawSourceNote } from "../model/sourceNotes";
import type { RunRedrawAction } from "../useRedrawAction";

export type RedrawAssetNodeData = {
  asset: RedrawAsset;
  projectPath: string;
  runAction: RunRedrawAction | null;
  highlighted: boolean;
  /** What the workflow's registers say about the asset in the source film. */
  note: RedrawSourceNote | null;
  /** Opens the asset inspector on one of the asset's pictures, videos or voices. */
  onOpenInspector?(asset: RedrawAsset, role: RedrawMediaRole, media: CanvasMediaRef | null): void;
  /** Reports a rename to the canvas, which keeps its dialog while the node is rebuilt under the new name. */
  onRenameStatus?(status: RenameStatus): void;
};
export type RedrawAssetFlowNode = Node<RedrawAssetNodeData, "redrawAsset">;
