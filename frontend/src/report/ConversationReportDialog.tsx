import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { KeysAfter } from "../shared/lib/textKeys";
import { Spinner } from "../shared/ui/Spinner";
import { REPORT_CATEGORIES, type ReportCategory, type ReportForm, type SelectionMode } from "./reportPayload";

const CATEGORY_KEYS = {
  runtime: "Runtime",
  quality: "Quality",
  billing: "Billing",
  other: "Other",
} as const satisfies Record<ReportCategory, string>;
const FIELD = "w-full rounded-md border border-border bg-background px-2 py-1.5";

/** The report form: scope, category, what happened and what was expected, and the consents. */
export function ConversationReportDialog({
  open,
  totalCount,
  selectedCount,
  isSubmitting,
  onOpenChange,
  onSubmit,
}: {
  open: boolean;
  totalCount: number;
  selectedCount: number;
  isSubmitting: boolean;
  onOpenChange(open: boolean): void;
  onSubmit(form: ReportForm): void;
}) {
  const { t } = useTranslation();
  const key = (name: KeysAfter<"agent.desktop.conversationReport">) => t(`agent.desktop.conversationReport${name}`);
  const [mode, setMode] = useState<SelectionMode>("all");
  const [category, setCategory] = useState<ReportCategory>("runtime");
  const [description, setDescription] = useState("");
  const [expected, setExpected] = useState("");
  const [includeLogs, setIncludeLogs] = useState(true);
  const [includeAttachments, setIncludeAttachments] = useState(true);

  useEffect(() => {
    if (!open) return;
    setMode(selectedCount > 0 ? "partial" : "all");
    setIncludeLogs(true);
    setIncludeAttachments(true);
    setCategory("runtime");
    // Opening chooses the scope; later changes of the selection leave the form alone.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const scopeCount = mode === "all" ? totalCount : selectedCount;
  const canSubmit = !isSubmitting && description.trim() !== "" && scopeCount > 0;
  const scope = (value: SelectionMode, label: string, count: number, disabled = false) => (
    <label
      className={`flex flex-1 items-center gap-2 rounded-md border px-3 py-2 ${mode === value ? "border-primary bg-primary/5" : "border-border"} ${disabled ? "opacity-50" : ""}`}
    >
      <input
        type="radio"
        name="report-scope"
        checked={mode === value}
        disabled={disabled}
        onChange={() => setMode(value)}
        data-testid={`report-scope-${value}`}
      />
      <span className="flex flex-col">
        <span>{label}</span>
        <span className="text-xs text-muted-foreground">
          {t("agent.desktop.conversationReportMessageCount", { count })}
        </span>
      </span>
    </label>
  );
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !isSubmitting && onOpenChange(next)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[34rem] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-auto rounded-lg bg-background p-5 text-foreground shadow-xl"
          data-testid="conversation-report-dialog"
        >
          <div>
            <Dialog.Title className="font-semibold">{key("Title")}</Dialog.Title>
            <Dialog.Description className="mt-1 text-sm text-muted-foreground">{key("Description")}</Dialog.Description>
          </div>
          <div className="flex gap-2">
            {scope("all", key("AllMessages"), totalCount)}
            {scope("partial", key("SelectedMessages"), selectedCount, selectedCount === 0)}
          </div>
          <label className="flex flex-col gap-1 text-sm">
            {key("Category")}
            <select className={FIELD} value={category} onChange={(e) => setCategory(e.target.value as ReportCategory)}>
              {REPORT_CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {key(`Category${CATEGORY_KEYS[c]}`)}
                </option>
              ))}
            </select>
          </label>
          <label className="flex flex-col gap-1 text-sm">
            {key("Problem")}
            <textarea
              className={`${FIELD} min-h-24`}
              placeholder={key("ProblemPlaceholder")}
              value={description}
              onChange={(e) => setDescription(e.target.value)}
              data-testid="report-description"
            />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            {key("Expected")}
            <textarea
              className={`${FIELD} min-h-16`}
              placeholder={key("ExpectedPlaceholder")}
              value={expected}
              onChange={(e) => setExpected(e.target.value)}
            />
          </label>
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={includeLogs} onChange={(e) => setIncludeLogs(e.target.checked)} />
            {key("IncludeLogs")}
          </label>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={includeAttachments}
              onChange={(e) => setIncludeAttachments(e.target.checked)}
            />
            {key("IncludeAttachmentContents")}
          </label>
          <p className="text-xs text-muted-foreground">{key("PrivacyHint")}</p>
          <div className="flex justify-end gap-2">
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5"
              disabled={isSubmitting}
              onClick={() => onOpenChange(false)}
            >
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="flex items-center gap-2 rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
              disabled={!canSubmit}
              data-testid="report-submit"
              onClick={() =>
                onSubmit({
                  selectionMode: mode,
                  category,
                  description,
                  expectedBehavior: expected,
                  includeLogs,
                  includeAttachmentContents: includeAttachments,
                })
              }
            >
              {isSubmitting ? <Spinner className="size-3" /> : null}
              {key(isSubmitting ? "Submitting" : "Submit")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
