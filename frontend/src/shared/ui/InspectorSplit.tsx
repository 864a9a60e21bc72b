import type { ReactNode } from "react";
import { useInspectorResize, type InspectorResizeHandleProps } from "./useInspectorResize";

/** Where a panel puts the open file's inspector and how it shows JSON there. */
export interface InspectorPlacement {
  resizeHandleProps?: InspectorResizeHandleProps;
  jsonPreviewMode: "editor" | "viewer";
}

/** The desktop's open file, for a panel to embed. */
export interface InspectorSlot {
  /** The open file's project-relative path; empty while only a read error shows. */
  path: string;
  /** True for a plan the user may edit as JSON (a video-grouping plan). */
  editableJson: boolean;
  render(placement: InspectorPlacement): ReactNode;
}

/**
 * A panel body with the open file's inspector below it. The inspector's
 * row is a share of the height that its top edge resizes; with `fill` the
 * inspector takes the whole area and the body stays mounted but hidden and
 * inert, so it comes back as it was when the file closes.
 */
export function InspectorSplit({
  inspector,
  fill = false,
  jsonPreviewMode,
  children,
}: {
  inspector: InspectorSlot | null;
  fill?: boolean;
  jsonPreviewMode: "editor" | "viewer";
  children: ReactNode;
}) {
  const { containerRef, heightPercent, resizeHandleProps } = useInspectorResize();
  const full = inspector !== null && fill;
  const rows = inspector && !full ? `minmax(0,1fr) ${heightPercent}%` : "minmax(0,1fr)";
  return (
    <div
      ref={containerRef}
      className="grid min-h-0 flex-1"
      style={{ gridTemplateRows: rows }}
      data-testid="inspector-split"
      data-inspector={inspector === null ? "none" : full ? "full" : "embedded"}
    >
      <div className={`${full ? "hidden" : "flex"} min-h-0 flex-col overflow-hidden`} inert={full}>
        {children}
      </div>
      {inspector ? (
        <div className="flex min-h-0 flex-col [&>section]:flex-1" data-testid="embedded-inspector">
          {inspector.render({ jsonPreviewMode, resizeHandleProps: full ? undefined : resizeHandleProps })}
        </div>
      ) : null}
    </div>
  );
}
