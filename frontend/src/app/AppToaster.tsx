import { useEffect } from "react";
import { Toaster, useSonner } from "sonner";
import { useClearCorner } from "../shared/ui/useClearCorner";
import { useTheme } from "../shared/theme/ThemeProvider";

// Several errors of one failure come joined by line feeds; each keeps its own line.
const multiline = { title: "whitespace-pre-line", description: "whitespace-pre-line" };
// Sonner's own distance from the window's edges.
const CORNER = { right: 24, bottom: 24 };
const frontBottomToast = () =>
  document.querySelector('[data-sonner-toast][data-front="true"][data-y-position="bottom"]');

const toasterOf = (node: EventTarget | null) =>
  node instanceof Element ? node.closest("[data-sonner-toaster]") : null;

/**
 * A notice keeps its time while the keyboard is on it, as while the pointer
 * is: Sonner pauses its timers while the pointer is over the list (its
 * mouse-enter), not while focus is in it, so focus entering and leaving the
 * list is told to Sonner as the pointer entering and leaving.
 */
function usePauseWhileFocused() {
  useEffect(() => {
    const moved = (from: EventTarget | null, to: EventTarget | null) => {
      const left = toasterOf(from);
      const entered = toasterOf(to);
      if (left === entered) return;
      left?.dispatchEvent(new MouseEvent("mouseout", { bubbles: true }));
      entered?.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    };
    // A move between two elements comes as both events: focus-in tells it, focus-out only a move to nothing.
    const focusIn = (event: FocusEvent) => moved(event.relatedTarget, event.target);
    const focusOut = (event: FocusEvent) => event.relatedTarget === null && moved(event.target, null);
    document.addEventListener("focusin", focusIn);
    document.addEventListener("focusout", focusOut);
    return () => {
      document.removeEventListener("focusin", focusIn);
      document.removeEventListener("focusout", focusOut);
    };
  }, []);
}

export function AppToaster() {
  usePauseWhileFocused();
  const { theme } = useTheme();
  // Toasts in the bottom corner (the notification summary) keep clear of the controls under it.
  const { toasts } = useSonner();
  const bottomShown = toasts.some((shown) => shown.position?.startsWith("bottom"));
  const offset = useClearCorner(frontBottomToast, CORNER, bottomShown);
  return (
    <Toaster
      position="top-center"
      richColors
      duration={2000}
      theme={theme}
      offset={offset}
      toastOptions={{ classNames: multiline }}
    />
  );
}
