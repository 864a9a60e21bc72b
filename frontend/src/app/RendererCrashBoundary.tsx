import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

function describe(error: unknown): string {
  if (error instanceof Error) return error.stack ? `${error.message}\n\n${error.stack}` : error.message;
  return String(error);
}

export function RendererCrashFallback({ error }: { error: unknown }) {
  const { t } = useTranslation();
  return (
    <div className="flex h-screen items-center justify-center bg-background p-6 text-foreground" role="alert">
      <div className="w-full max-w-2xl rounded-lg border border-border bg-card p-5 shadow-sm">
        <p className="agent-text-meta font-medium text-destructive">{t("errors.rendererCrashedLabel")}</p>
        <h1 className="mt-1 text-base font-semibold">{t("errors.rendererCrashedTitle")}</h1>
        <pre className="scrollbar-visible mt-3 max-h-[60vh] overflow-auto whitespace-pre-wrap rounded-md bg-muted p-3 font-mono text-xs">
          {describe(error)}
        </pre>
      </div>
    </div>
  );
}

interface State {
  failed: boolean;
  error: unknown;
}

/** Shows the crash card in place of everything below it; the window stays on it until reloaded. */
export class RendererCrashBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[App] Renderer crashed before first paint", error, info.componentStack);
  }

  render() {
    if (this.state.failed) return <RendererCrashFallback error={this.state.error} />;
    return this.props.children;
  }
}
