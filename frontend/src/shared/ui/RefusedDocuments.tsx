import { useTranslation } from "react-i18next";
import { nativeErrorText } from "../lib/nativeRefusals";
import type { RefusedDocument } from "../lib/textFile";

/**
 * Each project document that is there but could not be read, by its place in
 * the project, with the reason in the page's language: never taken for a
 * missing one.
 */
export function RefusedDocuments({
  refused,
  className = "",
}: {
  refused: readonly RefusedDocument[];
  className?: string;
}) {
  const { t } = useTranslation();
  if (refused.length === 0) return null;
  return (
    <div className={`flex flex-col gap-1 ${className}`}>
      {refused.map((document) => (
        <p
          key={document.path}
          role="alert"
          data-testid="document-refused"
          className="rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm break-words text-destructive"
        >
          {t("agent.desktop.documentUnreadable", { path: document.path, error: nativeErrorText(document.error, t) })}
        </p>
      ))}
    </div>
  );
}
