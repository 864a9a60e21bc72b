import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { keepClear } from "../../shared/ui/clearCorner";
import { useKeepInWindow } from "../../shared/ui/useKeepInWindow";

const K = "agent.desktop.skillCanvas.assetCanvas";

export interface VisibilityItem {
  id: string;
  label: string;
  meta?: string;
  /** Further text the search matches (a group's key and prompt, an asset's wardrobe). */
  searchText?: string;
}

/** Whether one of the texts contains the trimmed query, ignoring case; a blank query matches all. */
export function matchesQuery(query: string, texts: readonly string[]): boolean {
  const q = query.trim().toLowerCase();
  return !q || texts.some((text) => text.toLowerCase().includes(q));
}

/** The items whose label, meta or search text contain the query; ids are internal and never matched. */
export function filterVisibilityItems<T extends VisibilityItem>(items: readonly T[], query: string): T[] {
  return items.filter((item) => matchesQuery(query, [item.label, item.meta ?? "", item.searchText ?? ""]));
}

/**
 * A toolbar button with "visible/total" that opens a list of checkboxes
 * choosing which items of a kind the canvas shows, with a search field and a
 * select-all row. A press outside closes it.
 */
export function VisibilityPicker({
  label,
  items,
  visible,
  onChange,
  onShown,
  open: controlledOpen,
  onOpenChange,
  testId,
  activeId,
  search,
  menuTestId,
}: {
  label: string;
  items: readonly VisibilityItem[];
  visible: readonly string[];
  onChange(ids: string[]): void;
  /** An item the user just made visible, to bring it into view. */
  onShown?(id: string): void;
  /** Given when only one picker of a toolbar may be open at a time. */
  open?: boolean;
  onOpenChange?(open: boolean): void;
  testId?: string;
  /** The item drawn with an outline. */
  activeId?: string | null;
  /** With a search field: its label and the text shown when nothing matches. */
  search?: { label: string; empty: string };
  menuTestId?: string;
}) {
  const { t } = useTranslation();
  const [ownOpen, setOwnOpen] = useState(false);
  const open = controlledOpen ?? ownOpen;
  const setOpen = (next: boolean) => (onOpenChange ?? setOwnOpen)(next);
  const [query, setQuery] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useKeepInWindow(menu, open);
  const close = useRef(() => setOpen(false));
  close.current = () => setOpen(false);
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as globalThis.Node)) close.current();
    };
    window.addEventListener("pointerdown", onPointer);
    return () => window.removeEventListener("pointerdown", onPointer);
  }, [open]);
  const shown = items.filter((item) => visible.includes(item.id)).length;
  const count = shown < items.length ? `${shown}/${items.length}` : String(items.length);
  const toggle = (id: string, on: boolean) => {
    onChange(items.filter((item) => (item.id === id ? on : visible.includes(item.id))).map((item) => item.id));
    if (on) onShown?.(id);
  };
  const listed = filterVisibilityItems(items, query);
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        className="flex h-8 items-center gap-1.5 rounded-full px-3 text-xs whitespace-nowrap hover:bg-accent disabled:opacity-40"
        onClick={() => setOpen(!open)}
        aria-expanded={open}
        data-testid={testId}
      >
        {label} <span className="text-muted-foreground tabular-nums">{count}</span>
      </button>
      {open ? (
        <div
          ref={menu}
          className="absolute bottom-11 left-0 flex max-h-80 w-64 max-w-[calc(100vw-1rem)] flex-col rounded-md border border-border bg-popover p-1 text-sm shadow-lg"
          role="dialog"
          {...keepClear}
          aria-label={label}
          data-testid={menuTestId}
        >
          <div className="flex items-center justify-between px-2 py-1 text-xs text-muted-foreground">
            <span className="font-medium text-foreground">{label}</span>
            <span className="tabular-nums">{items.length}</span>
          </div>
          <input
            type="search"
            className="mx-1 mb-1 h-7 rounded border border-border bg-background px-2 text-xs outline-none focus:ring-1 focus:ring-ring"
            placeholder={search?.label ?? t(`${K}.searchPlaceholder`)}
            aria-label={search?.label ?? t(`${K}.searchPlaceholder`)}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            data-testid="visibility-picker-search"
          />
          <label className="flex items-center gap-2 rounded border-b border-border px-2 py-1 hover:bg-accent">
            <input
              type="checkbox"
              checked={items.length > 0 && shown === items.length}
              ref={(box) => {
                if (box) box.indeterminate = shown > 0 && shown < items.length;
              }}
              disabled={items.length === 0}
              onChange={(event) => onChange(event.target.checked ? items.map((item) => item.id) : [])}
              aria-label={t(`${K}.selectAllLabel`, { label })}
              data-testid="visibility-picker-select-all"
            />
            <span className="flex-1 truncate">{t(`${K}.selectAll`)}</span>
          </label>
          <div className="min-h-0 flex-1 overflow-y-auto">
            {listed.map((item) => (
              <label
                key={item.id}
                data-testid="visibility-picker-item"
                className={`flex items-center gap-2 rounded px-2 py-1 hover:bg-accent ${
                  item.id === activeId ? "ring-1 ring-primary" : ""
                }`}
              >
                <input
                  type="checkbox"
                  checked={visible.includes(item.id)}
                  onChange={(event) => toggle(item.id, event.target.checked)}
                />
                <span className="flex-1 truncate">{item.label}</span>
                {item.meta ? <span className="text-xs text-muted-foreground">{item.meta}</span> : null}
              </label>
            ))}
            {listed.length === 0 ? (
              <p className="px-2 py-2 text-xs text-muted-foreground">{search?.empty ?? t(`${K}.noMatches`)}</p>
            ) : null}
          </div>
        </div>
      ) : null}
    </div>
  );
}
