import { useEffect, useId, useRef, useState, type ReactElement } from "react";

const OPEN_DELAY_MS = 250;

/**
 * An information tooltip for `children` (one focusable element): it opens a
 * moment after the pointer rests on it or it takes the focus, and shows a
 * label over the text.
 */
export function HelpTooltip({
  label,
  content,
  children,
}: {
  label: string;
  content: string;
  children: (describedBy: string) => ReactElement;
}) {
  const id = useId();
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  const show = () => {
    cancel();
    timer.current = setTimeout(() => setOpen(true), OPEN_DELAY_MS);
  };
  const hide = () => {
    cancel();
    setOpen(false);
  };
  useEffect(() => cancel, []);
  return (
    <span
      className="relative inline-flex"
      onPointerEnter={show}
      onPointerLeave={hide}
      onFocus={show}
      onBlur={hide}
      onKeyDown={(e) => e.key === "Escape" && hide()}
    >
      {children(id)}
      <span
        id={id}
        role="tooltip"
        hidden={!open}
        className="absolute top-full left-0 z-30 mt-1 w-64 rounded-md border border-border bg-popover p-2 text-xs text-popover-foreground shadow-md"
      >
        <span className="mb-0.5 block font-medium">{label}</span>
        <span className="block whitespace-pre-line text-muted-foreground">{content}</span>
      </span>
    </span>
  );
}
