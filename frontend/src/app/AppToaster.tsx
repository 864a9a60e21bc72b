import { Toaster } from "sonner";
import { useTheme } from "../shared/theme/ThemeProvider";

export function AppToaster() {
  const { theme } = useTheme();
  return <Toaster position="top-center" richColors duration={2000} theme={theme} />;
}
