import type { TFunction } from "i18next";
import { ChevronRight, CircleAlert } from "lucide-react";
import { memo, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ProjectionMessage } from "../../bridge";
import { storedFailureText } from "../../shared/lib/nativeRefusals";
import { uncheckedText, type Translate } from "../../shared/lib/textKeys";
import { replaceInternalPaths } from "../render/agentText";
import { MessageText, type MessageTextActions } from "../render/MessageText";
import { metadataOf } from "../turn/messageMetadata";
import type { ActivityRow } from "./activityRows";
import { MessageAttachments } from "./MessageAttachments";
import { isOperationRow, operationOf, operationsLine, rowRuns, runIsActive } from "./rowOperations";
import type { TranscriptItem } from "./transcriptItems";

/** An elapsed time in the interface language: "12s" / "12 秒", "3m 5s", "1h 2m 3s". */
export function elapsedText(t: TFunction, ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return t("agent.desktop.reasoningElapsedHoursMinutesSeconds", { hours, minutes, seconds });
  if (minutes > 0) return t("agent.desktop.reasoningElapsedMinutesSeconds", { minutes, seconds });
  return t("agent.desktop.runtimeElapsedSeconds", { count: seconds });
}

export function useElapsedText() {
  const { t } = useTranslation();
  return (ms: number) => elapsedText(t, ms);
}

export function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

export function ThinkingText({ text }: { text: string }) {
  return (
    <span className="agent-thinking text-muted-foreground" data-testid="thinking-status" aria-live="polite">
      {Array.from(text).map((ch, i) => (
        <span key={i} className="agent-thinking-letter" style={{ animationDelay: `${i * 55}ms, ${760 + i * 90}ms` }}>
          {ch}
        </span>
      ))}
    </span>
  );
}

function rowTitle(row: ActivityRow): string {
  const title = replaceInternalPaths(row.title);
  if (row.kind !== "command" && row.kind !== "tool") return title;
  return (title.split("\n").find((l) => l.trim() !== "") ?? "")
    .replace(/prompts\/[^/\s]+\.txt/g, "prompts/*******.txt")
    .replace(/\bSKILL\.md\b/g, "*****.md");
}

export const ActivityRowView = memo(function ActivityRowView({ row }: { row: ActivityRow }) {
  const { t } = useTranslation();
  if (row.kind === "process")
    return (
      <p
        className="whitespace-pre-wrap text-muted-foreground"
        data-testid="activity-row"
        data-event-type={row.eventType}
      >
        {replaceInternalPaths(row.title)}
      </p>
    );
  const title = row.titleKey ? t(`agent.desktop.eventCard.${row.titleKey}`) : rowTitle(row);
  const detail = row.kind === "command" || row.kind === "tool" ? [] : [row.body, ...row.artifacts].filter(Boolean);
  return (
    <details className="group/row text-sm" data-testid="activity-row" data-event-type={row.eventType}>
      <summary className="flex cursor-pointer list-none items-center gap-2 text-muted-foreground">
        {row.labelKey ? (
          <span className="shrink-0 rounded bg-muted px-1.5 text-xs">
            {t(`agent.desktop.eventCard.${row.labelKey}`)}
          </span>
        ) : null}
        {isOperationRow(row) ? (
          <span className="shrink-0 rounded border border-border px-1.5 text-xs" data-testid="operation-badge">
            {operationOf(row)}
          </span>
        ) : null}
        <span className={`truncate ${row.kind === "command" ? "font-mono text-xs" : ""}`}>{title}</span>
      </summary>
      {(row.kind === "command" || row.kind === "tool" ? [row.body, ...row.artifacts] : detail)
        .filter(Boolean)
        .map((text, i) => (
          <pre
            key={i}
            className="mt-1 max-h-60 overflow-auto whitespace-pre-wrap rounded bg-muted p-2 font-mono text-xs"
          >
            {replaceInternalPaths(text)}
          </pre>
        ))}
    </details>
  );
});

/** Consecutive command, tool and file rows as one line of their operations, open while any still runs. */
function OperationRun({ rows, groupRows }: { rows: ActivityRow[]; groupRows: ActivityRow[] }) {
  const active = runIsActive(rows, groupRows);
  return (
    <details className="group/run text-sm" open={active} data-testid="operation-run">
      <summary className="flex cursor-pointer list-none items-center gap-1 text-muted-foreground">
        <ChevronRight className="size-3 transition-transform group-open/run:rotate-90" aria-hidden="true" />
        <span
          className={`agent-activity-ops-text ${active ? "agent-activity-ops-shimmer" : ""}`}
          data-testid="operation-line"
        >
          {operationsLine(rows)}
        </span>
      </summary>
      <div className="mt-1 flex flex-col gap-1 pl-4">
        {rows.map((row) => (
          <ActivityRowView key={row.id} row={row} />
        ))}
      </div>
    </details>
  );
}

export const ActivityGroupView = memo(function ActivityGroupView({
  item,
  liveMs,
  hiddenTaskId = null,
  inline = false,
}: {
  item: Extract<TranscriptItem, { type: "group" }>;
  liveMs: number | null;
  /** Right under the live status, a running group shows its rows without a fold. */
  inline?: boolean;
  /** The running older task whose rows show in its status below instead. */
  hiddenTaskId?: string | null;
}) {
  const { t } = useTranslation();
  const elapsed = useElapsedText();
  const rows = hiddenTaskId === null ? item.rows : item.rows.filter((r) => r.taskId !== hiddenTaskId);
  if (rows.length === 0) return null;
  const hasProcess = rows.some((r) => r.codexAppServer && r.kind === "process");
  let title: string;
  if (item.completed && item.elapsedMs !== null)
    title = t("agent.desktop.reasoningCompletedElapsed", { elapsed: elapsed(item.elapsedMs) });
  else if (liveMs !== null && hasProcess)
    title = t("agent.desktop.reasoningProcessingElapsed", { elapsed: elapsed(liveMs) });
  else if (hasProcess) title = t("agent.desktop.activityReasoning");
  else if (rows.every((r) => r.kind === "artifact")) title = t("agent.desktop.activityArtifacts");
  else if (rows.every((r) => r.eventType === "reasoning_text")) title = t("agent.desktop.activityReasoning");
  else if (rows.every((r) => r.kind === "plan")) title = t("agent.desktop.activityPlan");
  else {
    const steps = rows.filter((r) => !r.eventType.startsWith("item.message.")).length;
    title = t("agent.desktop.activitySteps", { count: steps || rows.length });
  }
  const body = rowRuns(rows).map((run) =>
    run.kind === "single" ? (
      <ActivityRowView key={run.row.id} row={run.row} />
    ) : (
      <OperationRun key={run.rows[0].id} rows={run.rows} groupRows={rows} />
    ),
  );
  if (inline)
    return (
      <div className="flex flex-col gap-1.5" data-testid="activity-group" data-completed={item.completed}>
        {body}
      </div>
    );
  return (
    <details
      className="group/activity"
      open={item.defaultOpen}
      data-testid="activity-group"
      data-completed={item.completed}
    >
      <summary className="flex cursor-pointer list-none items-center gap-1 text-sm text-muted-foreground">
        <ChevronRight className="size-3.5 transition-transform group-open/activity:rotate-90" aria-hidden="true" />
        <span data-testid="activity-group-title">{title}</span>
      </summary>
      <div className="mt-2 flex flex-col gap-1.5 border-l border-border pl-3">{body}</div>
    </details>
  );
});

const USER_MESSAGE_LINES = 15;

function UserMessage({ message, actions }: { message: ProjectionMessage; actions?: MessageTextActions }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const long = message.content.split("\n").length > USER_MESSAGE_LINES;
  return (
    <div className="flex flex-col items-end gap-1">
      <div
        className="agent-text-chat max-w-[85%] rounded-2xl bg-muted px-4 py-2 whitespace-pre-wrap"
        style={
          long && !expanded
            ? {
                display: "-webkit-box",
                WebkitLineClamp: USER_MESSAGE_LINES,
                WebkitBoxOrient: "vertical",
                overflow: "hidden",
              }
            : undefined
        }
        data-testid="user-message"
      >
        {message.content}
      </div>
      {long ? (
        <button type="button" className="text-xs text-muted-foreground" onClick={() => setExpanded((v) => !v)}>
          {expanded ? t("agent.desktop.messageCollapse") : t("agent.desktop.messageExpand")}
        </button>
      ) : null}
      <MessageAttachments message={message} actions={actions} />
    </div>
  );
}

// toLocaleTimeString builds a new formatter on every call, which dominated paging in long transcripts.
const clockFormats = new Map<string, Intl.DateTimeFormat>();
function clockFormat(language: string): Intl.DateTimeFormat {
  let format = clockFormats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language, { hour: "2-digit", minute: "2-digit", hour12: false });
    clockFormats.set(language, format);
  }
  return format;
}

export const MessageRow = memo(
  function MessageRow({
    item,
    actions,
    hideTime = false,
  }: {
    item: Extract<TranscriptItem, { type: "message" }>;
    actions?: MessageTextActions;
    /** A reply of the older task that still runs: it is not finished, so it has no completion time. */
    hideTime?: boolean;
  }) {
    const { t, i18n } = useTranslation();
    const { message } = item;
    if (message.role === "user") return <UserMessage message={message} actions={actions} />;
    if (message.role !== "assistant")
      return (
        <div className="whitespace-pre-wrap text-sm text-muted-foreground" data-testid={`${message.role}-message`}>
          {reportMarkerText(message, t) ?? message.content}
          <MessageAttachments message={message} actions={actions} />
        </div>
      );
    const meta = metadataOf(message);
    if (item.streaming) {
      const attempt = typeof meta.codexRetryAttempt === "number" ? meta.codexRetryAttempt : 0;
      const max = typeof meta.codexRetryMax === "number" ? meta.codexRetryMax : 5;
      const thinking =
        meta.codexRetrying === true && attempt >= 1 && max >= 1
          ? t("agent.desktop.retryStatus", { attempt: Math.min(attempt, max), total: max })
          : t("agent.desktop.thinkingStatus");
      return (
        <div className="flex flex-col gap-2" data-testid="assistant-message" data-streaming="true">
          {item.inlineRows.map((row) => (
            <ActivityRowView key={row.id} row={row} />
          ))}
          {message.content ? <MessageText messageId={message.id} text={message.content} actions={actions} /> : null}
          <ThinkingText text={thinking} />
        </div>
      );
    }
    const failure = typeof meta.codexErrorMessage === "string" ? meta.codexErrorMessage.trim() : "";
    const at = new Date(message.createdAt);
    const time = hideTime || Number.isNaN(at.getTime()) ? "" : clockFormat(i18n.language).format(at);
    return (
      <div
        className={`flex flex-col gap-1 ${meta.source === "drama-workbench" ? "mt-4" : ""}`}
        data-testid="assistant-message"
      >
        {message.content || !failure ? (
          <MessageText messageId={message.id} text={message.content} actions={actions} />
        ) : null}
        {failure ? (
          <div
            className="flex items-start gap-2 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive"
            data-testid="assistant-error"
          >
            <CircleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
            {/* The stored text stays as the native side wrote it; a refusal of its is shown in the page's language. */}
            <span className="whitespace-pre-wrap break-words">{storedFailureText(failure, t as Translate)}</span>
          </div>
        ) : null}
        {time ? (
          <span
            className="text-xs text-muted-foreground"
            aria-label={t("agent.desktop.agentTurnCompletedAt", { time })}
          >
            {time}
          </span>
        ) : null}
      </div>
    );
  },
  // Items are rebuilt on every change of the list; a row whose message is unchanged keeps its rendering.
  (prev, next) =>
    prev.actions === next.actions &&
    prev.hideTime === next.hideTime &&
    prev.item.message === next.item.message &&
    prev.item.streaming === next.item.streaming &&
    prev.item.inlineRows.length === next.item.inlineRows.length &&
    prev.item.inlineRows.every((row, i) => row === next.item.inlineRows[i]),
);

export function LiveStatus({ item }: { item: Extract<TranscriptItem, { type: "live" }> }) {
  const { t } = useTranslation();
  const elapsed = useElapsedText();
  const now = useNow(true);
  return (
    <div className="flex flex-col gap-1 text-sm text-muted-foreground" data-testid="live-turn-status">
      {item.startMs !== null ? (
        <span>{t("agent.desktop.reasoningProcessingElapsed", { elapsed: elapsed(now - item.startMs) })}</span>
      ) : null}
    </div>
  );
}

export function useLiveMs(startMs: number | null): number | null {
  const now = useNow(startMs !== null);
  return startMs === null ? null : now - startMs;
}

/** A stored report marker names its text by key; shown in the current language with its id and count. */
function reportMarkerText(message: ProjectionMessage, t: TFunction): string | null {
  const meta = metadataOf(message);
  if (meta.conversationReport !== true) return null;
  const id = typeof meta.reportId === "string" && meta.reportId ? meta.reportId : t("common.unknown");
  const count = Array.isArray(meta.messageIds) ? meta.messageIds.length : 0;
  return uncheckedText(t, message.content, { id, count });
}
