import { Toaster } from "sonner";
import { useTheme } from "../shared/theme/ThemeProvider";

// Several errors of one failure come joined by line feeds; each keeps its own line.
const multiline = { title: "whitespace-pre-line", description: "whitespace-pre-line" };

export function AppToaster() {
  const { theme } = useTheme();
  return (
    <Toaster position="top-center" richColors duration={2000} theme={theme} toastOptions={{ classNames: multiline }} />
  );
}
