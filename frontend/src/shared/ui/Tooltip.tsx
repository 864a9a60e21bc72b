import * as Tip from "@radix-ui/react-tooltip";
import { useState, type FocusEvent, type ReactElement, type ReactNode } from "react";

const OPEN_DELAY_MS = 500;

// Keys that move the focus themselves; while one is down, a focus that
// arrives is the keyboard's.
const FOCUS_KEYS = new Set(["Tab", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"]);
let keyboardMovesFocus = false;
if (typeof document !== "undefined") {
  const moving = (event: KeyboardEvent) => {
    keyboardMovesFocus = FOCUS_KEYS.has(event.key) && !event.altKey && !event.ctrlKey && !event.metaKey;
  };
  const settled = () => {
    keyboardMovesFocus = false;
  };
  document.addEventListener("keydown", moving, true);
  document.addEventListener("keyup", settled, true);
  document.addEventListener("pointerdown", settled, true);
  window.addEventListener("blur", settled);
}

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
 * keyboard moves the focus there (Tab, arrows), closes on a press, Escape or leaving, and
 * keeps inside the window. The element stays the same whether there is a
 * label or not, so a label that comes and goes never remounts it.
 */
export function Tooltip({ label, side = "bottom", align = "center", children }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const shown = label !== undefined && label !== null && label !== "" && label !== false;
  // Only focus the keyboard moved here opens it: not focus a closing menu or
  // dialog hands back (after Escape too), nor a press, nor the window's return.
  const onFocus = (event: FocusEvent) => {
    if (!keyboardMovesFocus) event.preventDefault();
  };
  // A disabled control takes no pointer events: the tooltip listens on a box around it.
  const disabled = shown && children.props.disabled === true;
  return (
    <Tip.Provider delayDuration={OPEN_DELAY_MS} disableHoverableContent>
      <Tip.Root open={shown && open} onOpenChange={setOpen}>
        <Tip.Trigger asChild onFocus={onFocus}>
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
