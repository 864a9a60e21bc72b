import { useEffect, useRef, useState } from "react";

export interface VisibilityItem {
  id: string;
  label: string;
  meta?: string;
}

/**
 * A toolbar button with "visible/total" that opens a list of checkboxes
 * choosing which items of a kind the canvas shows. A press outside closes it.
 */
export function VisibilityPicker({
  label,
  items,
  visible,
  onChange,
  testId,
}: {
  label: string;
  items: readonly VisibilityItem[];
  visible: readonly string[];
  onChange(ids: string[]): void;
  testId?: string;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as globalThis.Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", close);
    return () => window.removeEventListener("pointerdown", close);
  }, [open]);
  const shown = items.filter((item) => visible.includes(item.id)).length;
  const count = shown < items.length ? `${shown}/${items.length}` : String(items.length);
  const toggle = (id: string, on: boolean) =>
    onChange(items.filter((item) => (item.id === id ? on : visible.includes(item.id))).map((item) => item.id));
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        className="flex h-8 items-center gap-1.5 rounded-full px-3 text-xs whitespace-nowrap hover:bg-accent disabled:opacity-40"
        disabled={items.length === 0}
        onClick={() => setOpen((o) => !o)}
        aria-expanded={open}
        data-testid={testId}
      >
        {label} <span className="text-muted-foreground tabular-nums">{count}</span>
      </button>
      {open ? (
        <div
          className="absolute bottom-11 left-0 max-h-72 w-60 overflow-y-auto rounded-md border border-border bg-popover p-1 text-sm shadow-lg"
          role="dialog"
          aria-label={label}
        >
          {items.map((item) => (
            <label key={item.id} className="flex items-center gap-2 rounded px-2 py-1 hover:bg-accent">
              <input
                type="checkbox"
                checked={visible.includes(item.id)}
                onChange={(event) => toggle(item.id, event.target.checked)}
              />
              <span className="flex-1 truncate">{item.label}</span>
              {item.meta ? <span className="text-xs text-muted-foreground">{item.meta}</span> : null}
            </label>
          ))}
        </div>
      ) : null}
    </div>
  );
}
