import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type ProjectionMessage } from "../bridge";
import {
  buildReportPayload,
  isReportable,
  preselectedIds,
  reportIdOf,
  type ReportContext,
  type ReportForm,
} from "./reportPayload";
import { shownError } from "../shared/lib/nativeRefusals";

const HOME_DIRECTORY = 21;

export interface ReportTarget {
  conversationId: string | null;
  /** The messages shown in the transcript now, in order. */
  shownMessages(): ProjectionMessage[];
  /** Who and what the report is about; null while no project or conversation is open. */
  context(): Omit<ReportContext, "homeDir" | "platform"> | null;
  /** The stored marker message, to show in the transcript. */
  onMarker(message: ProjectionMessage): void;
}

/** Choosing messages of the open conversation, the report dialog, and sending the report. */
export function useConversationReport(target: ReportTarget) {
  const { t } = useTranslation();
  const [selecting, setSelecting] = useState(false);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(new Set());
  const [dialogOpen, setDialogOpen] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const { conversationId } = target;

  // Another conversation leaves the choosing behind.
  useEffect(() => {
    setSelecting(false);
    setDialogOpen(false);
    setSelectedIds(new Set());
  }, [conversationId]);

  const enter = useCallback(() => {
    setSelectedIds(preselectedIds(target.shownMessages()));
    setSelecting(true);
  }, [target]);
  const toggle = useCallback((id: string) => {
    setSelectedIds((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);
  const selectAll = useCallback(
    () =>
      setSelectedIds(
        new Set(
          target
            .shownMessages()
            .filter(isReportable)
            .map((m) => m.id),
        ),
      ),
    [target],
  );
  const clear = useCallback(() => setSelectedIds(new Set()), []);
  const cancel = useCallback(() => {
    setSelecting(false);
    setSelectedIds(new Set());
  }, []);

  const submit = useCallback(
    async (form: ReportForm) => {
      const context = target.context();
      if (!context || !conversationId) {
        toast.error(t("agent.desktop.conversationReportMissingContext"));
        return;
      }
      if (form.selectionMode === "partial" && selectedIds.size === 0) {
        toast.error(t("agent.desktop.conversationReportNoSelection"));
        return;
      }
      setSubmitting(true);
      try {
        const messages =
          form.selectionMode === "all"
            ? await invokeCommand("conversation_list_messages", { conversationId })
            : target.shownMessages().filter((m) => selectedIds.has(m.id));
        const homeDir = await invokeCommand("plugin:path|resolve_directory", { directory: HOME_DIRECTORY }).catch(
          () => null,
        );
        const platform = [navigator.platform, navigator.userAgent].filter(Boolean).join(" | ");
        const payload = buildReportPayload({ ...context, homeDir, platform }, form, messages);
        const answer = await invokeCommand("support_submit_conversation_report", { payload });
        const reportId = reportIdOf(answer);
        try {
          const marker = await invokeCommand("conversation_append_message", {
            conversationId,
            role: "system",
            content: "agent.desktop.conversationReportSystemMessage",
            metadataJson: JSON.stringify({
              conversationReport: true,
              reportId: reportId || null,
              messageIds: payload.selection.messageIds,
              submittedAt: new Date().toISOString(),
            }),
          });
          target.onMarker(marker);
        } catch (error) {
          console.warn("[AgentDesktopPage] Failed to append conversation report marker", error);
        }
        toast.success(t("agent.desktop.conversationReportSubmitSucceeded", { id: reportId || t("common.unknown") }));
        setDialogOpen(false);
        setSelecting(false);
        setSelectedIds(new Set());
      } catch (failure) {
        toast.error(t("agent.desktop.conversationReportSubmitFailed", { error: shownError(failure, t) }));
      } finally {
        setSubmitting(false);
      }
    },
    [conversationId, selectedIds, t, target],
  );

  return {
    selecting,
    selectedIds,
    dialogOpen,
    submitting,
    enter,
    toggle,
    selectAll,
    clear,
    cancel,
    openDialog: () => setDialogOpen(true),
    setDialogOpen,
    submit,
  };
}

export type ConversationReport = ReturnType<typeof useConversationReport>;
