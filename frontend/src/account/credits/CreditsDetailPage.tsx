import { ArrowDownLeft, ArrowUpRight } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand } from "../../bridge";
import { closeCurrentWindow } from "../accountWindows";
import { getTextContents } from "../textContents";
import { cleanCreditNote } from "./creditNote";
import { formatCreditAmount, normalizeTransactions, totalPagesOf, type TransactionPage } from "./transactions";
import { Tooltip } from "../../shared/ui/Tooltip";

export const CREDITS_PAGE_SIZE = 30;

type Tab = "generation" | "aiChat" | "notes";
const FILTERS: Record<Exclude<Tab, "notes">, number> = { generation: 1, aiChat: 2 };

/** How the credit note is drawn when it is Markdown; the desktop's renderer is handed in. */
export interface NoteRenderer {
  isMarkdown(text: string): boolean;
  render(text: string): ReactNode;
}

const emptyPage = (page: number): TransactionPage => ({
  rows: [],
  total: null,
  totalPages: null,
  page,
  pageSize: CREDITS_PAGE_SIZE,
});

/** The credits window: transactions of generation and model use, and the credit notes. */
export function CreditsDetailPage({ noteRenderer }: { noteRenderer?: NoteRenderer }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language.startsWith("en") ? "en" : "zh";
  const [tab, setTab] = useState<Tab>("generation");
  const [page, setPage] = useState(1);
  const [result, setResult] = useState<TransactionPage>(() => emptyPage(1));
  const [loading, setLoading] = useState(false);
  const [note, setNote] = useState<{ loading: boolean; text: string; error: string | null }>({
    loading: true,
    text: "",
    error: null,
  });
  const request = useRef(0);

  useEffect(() => {
    if (tab === "notes") return;
    const current = ++request.current;
    setLoading(true);
    invokeCommand("mirevak_member_get_transactions", {
      pageNum: page,
      pageSize: CREDITS_PAGE_SIZE,
      includeRecharge: true,
      aiChatFilter: FILTERS[tab],
    }).then(
      (answer) => {
        if (current !== request.current) return;
        setResult(normalizeTransactions(answer, page, CREDITS_PAGE_SIZE, language));
        setLoading(false);
      },
      (failure) => {
        if (current !== request.current) return;
        toast.error(t("creditsDetail.loadFailed", { error: errorMessageOf(failure) }));
        setResult(emptyPage(page));
        setLoading(false);
      },
    );
  }, [language, page, t, tab]);

  useEffect(() => {
    let live = true;
    setNote({ loading: true, text: "", error: null });
    const en = language === "en";
    getTextContents(en ? "EN" : "CN", en ? "en-US" : "zh-CN", ["credit_note"])
      .then((entries) => {
        const entry = entries.find((e) => e.key === "credit_note") ?? entries[0];
        if (!entry) throw new Error("credit_note missing");
        return cleanCreditNote(entry.contentMarkdown ?? "").trim();
      })
      .then(
        (text) => live && setNote({ loading: false, text, error: null }),
        (failure) => live && setNote({ loading: false, text: "", error: errorMessageOf(failure) }),
      );
    return () => {
      live = false;
    };
  }, [language]);

  // The page number belongs to the transaction tab last shown: the notes
  // keep it, another transaction tab starts at page 1.
  const lastListTab = useRef<Tab>("generation");
  const choose = (next: Tab) => {
    if (next !== "notes") {
      if (next !== lastListTab.current) setPage(1);
      lastListTab.current = next;
    }
    setTab(next);
  };
  const close = async () => {
    try {
      await closeCurrentWindow();
    } catch (first) {
      try {
        await invokeCommand("plugin:window|close", { label: "credits-detail" });
      } catch {
        toast.error(t("creditsDetail.closeFailed", { error: errorMessageOf(first) }));
      }
    }
  };

  const totalPages = totalPagesOf(result, CREDITS_PAGE_SIZE);
  const canNext = !loading && (totalPages !== null ? page < totalPages : result.rows.length >= CREDITS_PAGE_SIZE);
  const tabs: [Tab, string][] = [
    ["generation", t("creditsDetail.generationTransactionsTab")],
    ["aiChat", t("creditsDetail.aiChatTransactionsTab")],
    ["notes", t("creditsDetail.creditNotesTab")],
  ];
  const button = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted disabled:opacity-50";

  return (
    <main className="flex h-screen flex-col bg-background text-foreground" data-testid="credits-detail-page">
      <header className="flex items-center justify-between gap-4 border-b border-border px-6 py-4">
        <h1 className="text-lg font-semibold">{t("creditsDetail.windowTitle")}</h1>
        <div role="tablist" className="flex gap-1 rounded-lg bg-muted p-1">
          {tabs.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              data-testid={`credits-tab-${id}`}
              className={`rounded-md px-3 py-1.5 text-sm ${tab === id ? "bg-background font-medium shadow-sm" : "text-muted-foreground hover:text-foreground"}`}
              onClick={() => choose(id)}
            >
              {label}
            </button>
          ))}
        </div>
      </header>
      {tab === "notes" ? (
        <section className="min-h-0 flex-1 overflow-auto px-6 py-4">
          {!note.loading && !note.error && note.text && noteRenderer?.isMarkdown(note.text) ? (
            <div data-testid="credits-note-markdown">{noteRenderer.render(note.text)}</div>
          ) : (
            <div className="whitespace-pre-wrap" data-testid="credits-note-plain-text">
              {note.loading
                ? t("creditsDetail.pricingTipsLoading")
                : note.error
                  ? t("creditsDetail.pricingTipsLoadFailed", { error: note.error })
                  : note.text || t("creditsDetail.pricingTipsEmpty")}
            </div>
          )}
        </section>
      ) : (
        <section className="min-h-0 flex-1 overflow-auto px-6 py-4" data-testid="credits-transaction-scroll-container">
          {loading ? (
            <div className="py-10 text-center text-muted-foreground">{t("common.loading")}</div>
          ) : result.rows.length === 0 ? (
            <div className="py-10 text-center text-muted-foreground">{t("creditsDetail.empty")}</div>
          ) : (
            <table className="w-full table-fixed text-sm">
              <thead data-testid="credits-transaction-header" className="text-left text-muted-foreground">
                <tr className="border-b border-border">
                  <th className="w-10 py-2" aria-hidden />
                  <th className="py-2">{t("common.description")}</th>
                  <th className="w-44 py-2">{t("creditsDetail.transactionNo")}</th>
                  <th className="w-28 py-2 text-right">{t("creditsDetail.credits")}</th>
                  <th className="w-28 py-2 text-right">{t("creditsDetail.balance")}</th>
                </tr>
              </thead>
              <tbody>
                {result.rows.map((row) => {
                  const meta = [row.createdAt || "-"];
                  if (row.type !== "-") meta.push(row.type);
                  if (row.status !== "-") meta.push(row.status);
                  return (
                    <tr key={row.id} className="border-b border-border/60" data-testid="credits-transaction-row">
                      <td className="py-2">
                        {row.direction === "debit" ? (
                          <ArrowUpRight className="size-4 text-muted-foreground" />
                        ) : (
                          <ArrowDownLeft className="size-4 text-emerald-600" />
                        )}
                      </td>
                      <td className="py-2">
                        <div className="truncate">{row.description}</div>
                        <div className="truncate text-xs text-muted-foreground">{meta.join(" · ")}</div>
                      </td>
                      <Tooltip label={row.transactionNo !== "-" ? row.transactionNo : undefined}>
                        <td className="truncate py-2 font-mono text-xs">{row.transactionNo}</td>
                      </Tooltip>
                      <td
                        className={`py-2 text-right tabular-nums ${row.direction === "credit" ? "text-emerald-600" : ""}`}
                      >
                        {formatCreditAmount(row.amount, row.direction)}
                      </td>
                      <td className="py-2 text-right tabular-nums">{formatCreditAmount(row.balance)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </section>
      )}
      <footer className="flex items-center justify-between gap-3 border-t border-border px-6 py-3 text-sm">
        {tab === "notes" ? (
          <span />
        ) : (
          <div className="flex items-center gap-3">
            <span className="text-muted-foreground" data-testid="credits-total">
              {loading
                ? t("creditsDetail.loading")
                : result.total !== null
                  ? t("creditsDetail.total", { count: result.total })
                  : t("creditsDetail.count", { count: result.rows.length })}
            </span>
            <span data-testid="credits-page-info">
              {t("creditsDetail.pageInfo", { page, totalPages: totalPages ?? 1 })}
            </span>
            <button type="button" className={button} disabled={loading || page <= 1} onClick={() => setPage(page - 1)}>
              {t("common.previous")}
            </button>
            <button
              type="button"
              className={button}
              data-testid="credits-next-page"
              disabled={!canNext}
              onClick={() => setPage(page + 1)}
            >
              {t("common.next")}
            </button>
          </div>
        )}
        <button type="button" className={button} onClick={() => void close()}>
          {t("common.close")}
        </button>
      </footer>
    </main>
  );
}
