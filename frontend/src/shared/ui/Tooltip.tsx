import * as Tip from "@radix-ui/react-tooltip";
import { useRef, useState, type ReactElement, type ReactNode } from "react";

const OPEN_DELAY_MS = 500;

export interface TooltipProps {
  /** What the tooltip says; nothing (undefined, null, "") shows none. */
  label?: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  align?: "start" | "center" | "end";
  /** One element that takes a ref and pointer and focus handlers (a button, a link, a label). */
  children: ReactElement<{ disabled?: boolean }>;
}

/**
 * The page's one tooltip, drawn by the page: the web view's native tooltips
 * (the `title` attribute) leave an unpainted box in the window after a click.
 * It opens a moment after the pointer rests on its element, or when the
 * keyboard moves the focus there, closes on a press, Escape or leaving, and
 * keeps inside the window. The element stays the same whether there is a
 * label or not, so a label that comes and goes never remounts it.
 */
export function Tooltip({ label, side = "bottom", align = "center", children }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const shown = label !== undefined && label !== null && label !== "" && label !== false;
  // Focus that comes back from a menu or dialog the pointer closed is not the keyboard's.
  const onOpenChange = (next: boolean) => {
    const el = trigger.current;
    if (next && el && el === document.activeElement && !el.matches(":focus-visible, :hover")) return;
    setOpen(next);
  };
  // A disabled control takes no pointer events: the tooltip listens on a box around it.
  const disabled = shown && children.props.disabled === true;
  return (
    <Tip.Provider delayDuration={OPEN_DELAY_MS} disableHoverableContent>
      <Tip.Root open={shown && open} onOpenChange={onOpenChange}>
        <Tip.Trigger asChild ref={trigger}>
          {disabled ? (
            <span className="inline-flex max-w-full min-w-0 [&>*]:pointer-events-none">{children}</span>
          ) : (
            children
          )}
        </Tip.Trigger>
        {shown ? (
          <Tip.Portal>
            <Tip.Content
              side={side}
              align={align}
              sideOffset={4}
              collisionPadding={8}
              className="pointer-events-none z-[70] max-w-72 rounded-md border border-border bg-popover px-2 py-1 text-xs break-words whitespace-pre-line text-popover-foreground shadow-md"
              data-testid="tooltip"
            >
              {label}
            </Tip.Content>
          </Tip.Portal>
        ) : null}
      </Tip.Root>
    </Tip.Provider>
  );
}
