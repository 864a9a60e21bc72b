import { X } from "lucide-react";
import type { ReactNode } from "react";
import { Tooltip } from "./Tooltip";

/**
 * A dialog over the canvas with a title and a close button; Escape closes it
 * too. It keeps clear of the canvas navigation on the left, which the stage's
 * own stacking cannot rise above.
 */
export function OverlayPanel({
  title,
  label,
  closeLabel,
  testId,
  onClose,
  children,
}: {
  title: string;
  label: string;
  closeLabel: string;
  testId: string;
  onClose(): void;
  children: ReactNode;
}) {
  return (
    <div
      className="nodrag nopan absolute top-16 right-4 left-56 z-40 mx-auto flex max-h-[70%] max-w-2xl flex-col rounded-lg border border-border bg-popover shadow-xl"
      role="dialog"
      aria-label={label}
      data-testid={testId}
      onKeyDown={(event) => event.key === "Escape" && onClose()}
    >
      <div className="flex items-center gap-2 border-b border-border px-3 py-2">
        <h3 className="flex-1 truncate text-sm font-medium">{title}</h3>
        <Tooltip label={closeLabel}>
          <button
            type="button"
            className="grid size-7 place-items-center rounded-md text-muted-foreground hover:bg-accent"
            aria-label={closeLabel}
            onClick={onClose}
          >
            <X className="size-4" />
          </button>
        </Tooltip>
      </div>
      {children}
    </div>
  );
}
