import { useEffect, useRef, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { keepClear } from "../../shared/ui/clearCorner";

export interface LinkMenuEntry {
  label: string;
  disabled?: boolean;
  onSelect(): void;
}

/**
 * The context menu of a link in a message, at the pointer. It closes on a
 * press outside it, Escape, a resize of the window or any scroll, so it never
 * floats over content that has moved away from the link.
 */
export function LinkMenu({
  x,
  y,
  entries,
  onClose,
}: {
  x: number;
  y: number;
  entries: LinkMenuEntry[];
  onClose(): void;
}) {
  const { t } = useTranslation();
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const dismiss = () => close.current();
    const outside = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) dismiss();
    };
    const escape = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") dismiss();
    };
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("keydown", escape, true);
    window.addEventListener("resize", dismiss);
    window.addEventListener("scroll", dismiss, true);
    menu.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("keydown", escape, true);
      window.removeEventListener("resize", dismiss);
      window.removeEventListener("scroll", dismiss, true);
    };
  }, []);

  const moveFocus = (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = [...(menu.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const next = event.key === "ArrowDown" ? at + 1 : at - 1;
    items[(next + items.length) % items.length]?.focus();
  };

  // Kept inside the window: the menu opens up or left of the pointer near an edge.
  const left = Math.max(4, Math.min(x, window.innerWidth - 200));
  const top = Math.max(4, Math.min(y, window.innerHeight - 40 * entries.length - 8));
  return createPortal(
    <div
      ref={menu}
      role="menu"
      {...keepClear}
      aria-label={t("agent.desktop.workspaceLinkMenuLabel")}
      className="fixed z-50 min-w-44 rounded-md border border-border bg-background p-1 text-sm text-foreground shadow-lg"
      style={{ left, top }}
      onKeyDown={moveFocus}
      data-testid="link-menu"
    >
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          role="menuitem"
          disabled={entry.disabled}
          className="block w-full rounded px-2 py-1.5 text-left hover:bg-muted focus:bg-muted focus:outline-none disabled:opacity-50"
          onClick={() => {
            onClose();
            entry.onSelect();
          }}
        >
          {entry.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
