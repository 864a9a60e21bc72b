import type { ReactNode } from "react";
import { DragRegion } from "../shared/ui/DragRegion";
import { WindowControls } from "../shared/ui/WindowControls";

/** The frameless window's own 44-pixel title row over the content. */
export function WindowShell({
  left,
  center,
  right,
  children,
  showTitleBar = true,
}: {
  left?: ReactNode;
  center?: ReactNode;
  right?: ReactNode;
  children: ReactNode;
  showTitleBar?: boolean;
}) {
  return (
    <div className="agent-window-shell flex h-screen flex-col overflow-hidden bg-background text-foreground">
      {showTitleBar ? (
        <DragRegion
          className="flex h-11 shrink-0 items-center border-b border-border-subtle"
          data-testid="window-title-bar"
        >
          <div className="flex min-w-0 flex-1 items-center gap-2 px-3">{left}</div>
          {center ? (
            <div className="no-drag" data-no-drag>
              {center}
            </div>
          ) : null}
          <div className="no-drag flex h-full items-center" data-no-drag>
            {right}
            <WindowControls />
          </div>
        </DragRegion>
      ) : null}
      <div className="min-h-0 flex-1">{children}</div>
    </div>
  );
}
