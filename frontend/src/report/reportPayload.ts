// The report object the support service receives, and the marker message
// the conversation keeps afterwards.
import type { JsonValue, ProjectionMessage } from "../bridge";
import { redactReportText } from "./redaction";

export type ReportCategory = "runtime" | "quality" | "billing" | "other";
export type SelectionMode = "all" | "partial";
export const REPORT_CATEGORIES: ReportCategory[] = ["runtime", "quality", "billing", "other"];
export const PRESELECTED_MESSAGES = 20;

export interface ReportForm {
  selectionMode: SelectionMode;
  category: ReportCategory;
  description: string;
  expectedBehavior: string;
  includeLogs: boolean;
  includeAttachmentContents: boolean;
}

export interface ReportContext {
  appVersion: string;
  platform: string;
  homeDir: string | null;
  project: { id: string; name: string; projectType?: string | null };
  conversation: { id: string; title: string; createdAt: string; updatedAt: string };
}

export const isReportable = (message: ProjectionMessage) => message.role === "user" || message.role === "assistant";

/** The ids preselected when choosing starts: the last user and assistant messages. */
export function preselectedIds(messages: ProjectionMessage[]): Set<string> {
  return new Set(
    messages
      .filter(isReportable)
      .slice(-PRESELECTED_MESSAGES)
      .map((m) => m.id),
  );
}

function parsedMetadata(message: ProjectionMessage): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(message.metadataJson || "{}");
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Only what support needs of a message's metadata: the agent's ids and the attachments' names. */
export function reportMetadata(message: ProjectionMessage, homeDir: string | null): Record<string, JsonValue> {
  const source = parsedMetadata(message);
  const out: Record<string, JsonValue> = {};
  if (typeof source.codexAppServer === "boolean") out.codexAppServer = source.codexAppServer;
  for (const key of ["codexThreadId", "orchestratorTaskId", "orchestratorEventType"]) {
    const value = source[key];
    if (typeof value === "string") out[key] = value;
  }
  if (Array.isArray(source.attachments) && source.attachments.length > 0) {
    out.attachments = source.attachments.map((raw) => {
      const a = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
      const name = typeof a.name === "string" && a.name.trim() ? a.name.trim() : "attachment";
      const mode = typeof a.mode === "string" ? a.mode.trim() : "";
      return {
        name: redactReportText(name, homeDir),
        ...(mode ? { mode } : {}),
        isDirectory: a.isDirectory === true,
      };
    });
  }
  return out;
}

export function buildReportPayload(context: ReportContext, form: ReportForm, messages: ProjectionMessage[]) {
  const redact = (text: string) => redactReportText(text, context.homeDir);
  return {
    source: "mirevak-agent-client",
    appVersion: context.appVersion || "unknown",
    platform: context.platform || "unknown",
    project: {
      id: context.project.id,
      name: redact(context.project.name),
      projectType: context.project.projectType ?? null,
    },
    conversation: { ...context.conversation, title: redact(context.conversation.title) },
    selection: {
      mode: form.selectionMode,
      messageIds: messages.map((m) => m.id),
      startedAt: messages[0]?.createdAt ?? null,
      endedAt: messages[messages.length - 1]?.createdAt ?? null,
    },
    issue: {
      category: form.category.trim(),
      description: redact(form.description.trim()),
      expectedBehavior: redact(form.expectedBehavior.trim()),
    },
    diagnostics: { includeLogs: form.includeLogs, includeAttachmentContents: form.includeAttachmentContents },
    messages: messages.map((m) => ({
      id: m.id,
      role: m.role,
      content: redact(m.content),
      createdAt: m.createdAt,
      metadata: reportMetadata(m, context.homeDir),
    })),
  };
}

/** The support service's id for the report: `reportId`, else `ticketId`, else `id`. */
export function reportIdOf(answer: unknown): string {
  const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  for (const key of ["reportId", "ticketId", "id"]) {
    const value = a[key];
    if ((typeof value === "string" || typeof value === "number") && String(value).trim()) return String(value).trim();
  }
  return "";
}
