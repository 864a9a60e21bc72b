import { lazy, Suspense, type ComponentProps } from "react";
import { Spinner } from "../shared/ui/Spinner";

// The canvases are large and only some projects have them: each loads as its
// own chunk the first time it is opened.
const DramaCanvasView = lazy(() => import("../drama/canvas/DramaCanvasView"));

export function DramaCanvas(props: ComponentProps<typeof DramaCanvasView>) {
  return (
    <Suspense
      fallback={
        <div className="grid size-full place-items-center">
          <Spinner className="size-5 text-muted-foreground" />
        </div>
      }
    >
      <DramaCanvasView {...props} />
    </Suspense>
  );
}
