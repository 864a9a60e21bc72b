import { useTranslation } from "react-i18next";
import { dramaWorkspaceKey as k } from "../locales";
import { nativeErrorText } from "../shared/lib/nativeRefusals";
import type { RefusedDocument } from "../shared/lib/textFile";

/** Each project document that is there but could not be read, with the reason in the page's language. */
export function RefusedDocuments({ refused, className }: { refused: RefusedDocument[]; className: string }) {
  const { t } = useTranslation();
  if (refused.length === 0) return null;
  return (
    <div className={`flex flex-col gap-1 ${className}`}>
      {refused.map((document) => (
        <p
          key={document.path}
          role="alert"
          data-testid="drama-document-refused"
          className="rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive"
        >
          {t(k("documentUnreadable"), { path: document.path, error: nativeErrorText(document.error, t) })}
        </p>
      ))}
    </div>
  );
}
