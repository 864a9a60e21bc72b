import { LoaderCircle } from "lucide-react";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { startupProgress, type StartupResourceStatus } from "./startupResources";

export function StartupResourcesScreen({
  status,
  onContinue,
  onRetry,
}: {
  status: StartupResourceStatus;
  onContinue(): void;
  onRetry(): void;
}) {
  const { t } = useTranslation();
  const failed = status.status === "error";
  const progress = startupProgress(status);
  const logRef = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const list = logRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [status.logs]);

  return (
    <section
      aria-live="polite"
      className="flex h-screen flex-col items-center justify-center gap-4 bg-background p-8 text-foreground"
      data-testid="startup-resources-screen"
      data-status={status.status}
    >
      <LoaderCircle className={`size-8 text-primary ${failed ? "" : "animate-spin"}`} aria-hidden="true" />
      <h1 className="text-lg font-semibold">
        {t(failed ? "app.startupResources.errorTitle" : "app.startupResources.title")}
      </h1>
      <p className="max-w-md text-center text-muted-foreground">
        {t(failed ? "app.startupResources.errorDescription" : "app.startupResources.description")}
      </p>
      {failed && status.error ? <p className="max-w-md text-center text-destructive">{status.error}</p> : null}
      {!failed ? (
        <div className="flex w-80 items-center gap-3">
          <div className="h-2 flex-1 overflow-hidden rounded-full bg-muted">
            <div className="h-full bg-primary transition-all" style={{ width: `${progress}%` }} />
          </div>
          <span className="agent-text-meta tabular-nums" data-testid="startup-resource-progress">
            {t("app.startupResources.progress", { progress })}
          </span>
        </div>
      ) : null}
      <div className="flex gap-2">
        <button
          type="button"
          className="rounded-md border border-border px-4 py-1.5 hover:bg-accent"
          onClick={onContinue}
        >
          {t("app.startupResources.continue")}
        </button>
        {failed ? (
          <button
            type="button"
            className="rounded-md bg-primary px-4 py-1.5 text-primary-foreground hover:opacity-90"
            onClick={onRetry}
          >
            {t("app.startupResources.retry")}
          </button>
        ) : null}
      </div>
      {status.logs.length > 0 ? (
        <div className="w-full max-w-lg">
          <h2 className="agent-text-meta mb-1 text-muted-foreground">{t("app.startupResources.logTitle")}</h2>
          <ol
            ref={logRef}
            className="scrollbar-visible max-h-40 overflow-auto rounded-md bg-muted p-2 font-mono text-xs"
            data-testid="startup-resource-log-list"
          >
            {status.logs.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ol>
        </div>
      ) : null}
    </section>
  );
}
