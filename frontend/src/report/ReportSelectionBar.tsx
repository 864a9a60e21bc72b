import { useTranslation } from "react-i18next";

const BUTTON = "rounded-md border border-border px-2.5 py-1 text-sm hover:bg-muted";

/** Shown while messages are chosen for a report: the count and what to do next. */
export function ReportSelectionBar({
  selected,
  total,
  onSelectAll,
  onClear,
  onContinue,
  onCancel,
}: {
  selected: number;
  total: number;
  onSelectAll(): void;
  onClear(): void;
  onContinue(): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  return (
    <div
      className="mx-6 mb-2 flex flex-wrap items-center gap-2 rounded-lg border border-border bg-muted/40 px-3 py-2"
      data-testid="report-selection-bar"
    >
      <span className="min-w-0 flex-1 text-sm">
        {t("agent.desktop.conversationReportSelectionSummary", { selected, total })}
      </span>
      <button type="button" className={BUTTON} onClick={onSelectAll}>
        {t("agent.desktop.conversationReportSelectAll")}
      </button>
      <button type="button" className={BUTTON} onClick={onClear}>
        {t("agent.desktop.conversationReportClearSelection")}
      </button>
      <button type="button" className={BUTTON} onClick={onCancel}>
        {t("common.cancel")}
      </button>
      <button
        type="button"
        className="rounded-md bg-primary px-2.5 py-1 text-sm text-primary-foreground"
        data-testid="report-continue"
        onClick={onContinue}
      >
        {t("agent.desktop.conversationReportContinue")}
      </button>
    </div>
  );
}
