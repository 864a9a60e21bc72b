// A menu at a point of a panel; a press outside it or Escape closes it.
import { useEffect, useRef, type ReactNode } from "react";
import { keepClear } from "../../../shared/ui/clearCorner";

export function PanelContextMenu({
  at,
  onClose,
  children,
}: {
  at: { x: number; y: number };
  onClose(): void;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as globalThis.Node)) onClose();
    };
    const key = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    document.addEventListener("pointerdown", press, true);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", press, true);
      document.removeEventListener("keydown", key);
    };
  }, [onClose]);
  return (
    <div
      ref={box}
      className="nodrag absolute z-20 flex flex-col rounded-md border border-border bg-popover p-1 text-xs text-popover-foreground shadow-lg"
      style={{ left: at.x, top: at.y }}
      role="menu"
      {...keepClear}
      data-testid="redraw-character-menu"
    >
      {children}
    </div>
  );
}
