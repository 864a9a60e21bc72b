import { Toaster, useSonner } from "sonner";
import { useClearCorner } from "../shared/ui/useClearCorner";
import { useTheme } from "../shared/theme/ThemeProvider";

// Several errors of one failure come joined by line feeds; each keeps its own line.
const multiline = { title: "whitespace-pre-line", description: "whitespace-pre-line" };
// Sonner's own distance from the window's edges.
const CORNER = { right: 24, bottom: 24 };
const frontBottomToast = () =>
  document.querySelector('[data-sonner-toast][data-front="true"][data-y-position="bottom"]');

export function AppToaster() {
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
