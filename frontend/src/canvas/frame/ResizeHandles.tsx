import type { MediaResize, ResizeEdge } from "./mediaResize";

const EDGES: { edge: ResizeEdge; className: string }[] = [
  { edge: "east", className: "top-2 right-0 bottom-2 w-2 cursor-ew-resize" },
  { edge: "south", className: "right-2 bottom-0 left-2 h-2 cursor-ns-resize" },
  { edge: "southeast", className: "right-0 bottom-0 size-3 cursor-nwse-resize" },
];

/** The three resize handles of a media box; the canvas ignores drags that start on them. */
export function ResizeHandles({ mediaId, resize }: { mediaId: string; resize: MediaResize }) {
  return (
    <>
      {EDGES.map(({ edge, className }) => (
        <div
          key={edge}
          aria-hidden
          data-asset-resize-handle={edge}
          data-asset-drag-ignore
          className={`nodrag nopan absolute z-10 ${className}`}
          onPointerDown={(event) => resize.start(mediaId, edge, event)}
        />
      ))}
    </>
  );
}
