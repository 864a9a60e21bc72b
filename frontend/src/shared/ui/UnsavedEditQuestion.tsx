import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { Translate } from "../lib/textKeys";
import { leaveQuestion, projectNameOf } from "../lib/unsavedEdits";
import { ConfirmDialog } from "./ConfirmDialog";

/**
 * The page's one question about an unsaved edit (save, discard or keep
 * editing), whichever editor holds it and whether it is on screen or not. It
 * names the edit's project, and says why a save cannot be done while the
 * choice stays with the user.
 */
export function UnsavedEditQuestion() {
  const { t } = useTranslation();
  const question = useSyncExternalStore(leaveQuestion.subscribe, leaveQuestion.current);
  const texts = question ? (`agent.desktop.unsavedEditBefore.${question.reason}` as const) : null;
  const message =
    texts && question
      ? t(`${texts}.message`, { path: question.edit.label(t as Translate), project: projectNameOf(question.edit) })
      : "";
  return (
    <ConfirmDialog
      isOpen={question !== null}
      variant="info"
      title={t("agent.desktop.unsavedEditTitle")}
      message={message}
      confirmText={texts ? t(`${texts}.save`) : undefined}
      cancelText={t("agent.desktop.fileConflictKeepEditing")}
      secondary={{ text: texts ? t(`${texts}.discard`) : "", onClick: () => question?.answer("discard") }}
      disabled={question?.saving ?? false}
      onConfirm={() => question?.answer("save")}
      onCancel={() => question?.answer("stay")}
    >
      {question?.refusal ? (
        <p role="alert" className="agent-text-meta mt-2 text-destructive" data-testid="unsaved-edit-refusal">
          {question.refusal(t as Translate)}
        </p>
      ) : null}
    </ConfirmDialog>
  );
}
