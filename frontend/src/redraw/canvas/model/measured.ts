// The heights the canvas stage measured, as the layouts read them.
import type { NodeSize } from "../../../canvas/frame";

/** A node's rendered height, when the stage has measured it. */
export type MeasuredHeight = (nodeId: string) => number | undefined;

export const unmeasured: MeasuredHeight = () => undefined;

export const measuredHeights =
  (sizes: Readonly<Record<string, NodeSize>>): MeasuredHeight =>
  (nodeId) =>
    sizes[nodeId]?.height;
