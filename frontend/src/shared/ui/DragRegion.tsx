import type { HTMLAttributes, MouseEvent } from "react";
import { invokeCommand } from "../../bridge";

// Presses inside these are the controls' own, never a drag.
function insideNoDrag(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".no-drag, [data-no-drag]") !== null;
}

/**
 * An area that moves the frameless window: a single primary press starts the
 * shell's drag, a double click toggles maximise. The window has no native
 * frame on any platform, Linux included, so this is its only handle.
 */
export function DragRegion({ onMouseDown, onDoubleClick, ...rest }: HTMLAttributes<HTMLDivElement>) {
  const handleMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    onMouseDown?.(event);
    if (event.button !== 0 || insideNoDrag(event.target)) return;
    if (event.detail > 1) {
      event.preventDefault();
      return;
    }
    invokeCommand("plugin:window|start_dragging").catch(() => undefined);
  };
  const handleDoubleClick = (event: MouseEvent<HTMLDivElement>) => {
    onDoubleClick?.(event);
    if (insideNoDrag(event.target)) return;
    invokeCommand("plugin:window|toggle_maximize").catch(() => undefined);
  };
  return <div data-drag-region {...rest} onMouseDown={handleMouseDown} onDoubleClick={handleDoubleClick} />;
}
