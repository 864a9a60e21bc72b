import { ArrowLeft } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { isEditableTarget } from "../lib/editable";
import { DragRegion } from "./DragRegion";

const FOCUSABLE = "button, [href], input, select, textarea, [tabindex]:not([tabindex='-1'])";

/** A panel over the whole window with a back button, a scrolling body and an optional footer. */
export function FullWindowPanel({
  isOpen,
  title,
  onClose,
  children,
  footer,
  autoFocusBack = false,
  backLabel,
  captureEscape = false,
  trapFocus = false,
  container,
  asModal = false,
}: {
  isOpen: boolean;
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  footer?: ReactNode;
  autoFocusBack?: boolean;
  backLabel?: string;
  captureEscape?: boolean;
  trapFocus?: boolean;
  container?: Element | null;
  asModal?: boolean;
}) {
  const { t } = useTranslation();
  const panelRef = useRef<HTMLDivElement>(null);
  const backRef = useRef<HTMLButtonElement>(null);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  }, [onClose]);

  useEffect(() => {
    if (!isOpen) return;
    const previousOverflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    if (autoFocusBack) backRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        if (event.defaultPrevented || isEditableTarget(event.target)) return;
        event.preventDefault();
        if (captureEscape) event.stopPropagation();
        onCloseRef.current();
        return;
      }
      if (event.key === "Tab" && trapFocus && panelRef.current) {
        const items = [...panelRef.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
        if (items.length === 0) return;
        const first = items[0];
        const last = items[items.length - 1];
        if (event.shiftKey && document.activeElement === first) {
          event.preventDefault();
          last.focus();
        } else if (!event.shiftKey && document.activeElement === last) {
          event.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener("keydown", onKey, captureEscape);
    return () => {
      document.body.style.overflow = previousOverflow;
      document.removeEventListener("keydown", onKey, captureEscape);
    };
  }, [isOpen, autoFocusBack, captureEscape, trapFocus]);

  if (!isOpen) return null;
  const titleId = "full-window-panel-title";
  const panel = (
    <div
      ref={panelRef}
      className="fixed inset-0 z-50 flex flex-col bg-background text-foreground"
      role={asModal ? "dialog" : undefined}
      aria-modal={asModal ? true : undefined}
      aria-labelledby={asModal ? titleId : undefined}
    >
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 border-b border-border px-3">
        <button
          ref={backRef}
          type="button"
          className="no-drag flex size-8 items-center justify-center rounded-md hover:bg-accent"
          aria-label={backLabel ?? t("common.back")}
          onClick={onClose}
        >
          <ArrowLeft className="size-4" aria-hidden="true" />
        </button>
        <h2 id={titleId} className="font-semibold">
          {title}
        </h2>
      </DragRegion>
      <div className="scrollbar-visible flex-1 overflow-auto p-6">{children}</div>
      {footer ? <div className="border-t border-border p-3">{footer}</div> : null}
    </div>
  );
  return createPortal(panel, container ?? document.body);
}
