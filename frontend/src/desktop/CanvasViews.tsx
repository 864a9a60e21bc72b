import { lazy, Suspense, type ComponentProps } from "react";
import { Spinner } from "../shared/ui/Spinner";

// The canvases are large and only some projects have them: each loads as its
// own chunk the first time it is opened.
const DramaCanvasView = lazy(() => import("../drama/canvas/DramaCanvasView"));
const PlainCanvasView = lazy(() => import("../canvas/frame/PlainCanvasView"));

const loading = (
  <div className="grid size-full place-items-center">
    <Spinner className="size-5 text-muted-foreground" />
  </div>
);

export function DramaCanvas(props: ComponentProps<typeof DramaCanvasView>) {
  return (
    <Suspense fallback={loading}>
      <DramaCanvasView {...props} />
    </Suspense>
  );
}

/** The canvas of a project without a workflow, full-window or in the right panel. */
export function PlainCanvas(props: ComponentProps<typeof PlainCanvasView>) {
  return (
    <Suspense fallback={loading}>
      <PlainCanvasView {...props} />
    </Suspense>
  );
}
