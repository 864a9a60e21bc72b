import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf } from "../bridge";
import { FullWindowPanel } from "../shared/ui/FullWindowPanel";
import { getTextContents } from "./textContents";

export type LegalDocumentKind = "user_agreement" | "privacy";

const CONTENT_KEY: Record<LegalDocumentKind, string> = {
  user_agreement: "user_agreement",
  privacy: "privacy_policy",
};

const LINK = /\[([^\]]+)\]\((https?:\/\/[^)\s]+)\)/gi;

/** One line of a document: Markdown links to web addresses become links, the rest stays text. */
export function renderLegalLine(line: string): ReactNode[] {
  const parts: ReactNode[] = [];
  let last = 0;
  for (const match of line.matchAll(LINK)) {
    const index = match.index ?? 0;
    if (index > last) parts.push(line.slice(last, index));
    parts.push(
      <a key={index} href={match[2]} target="_blank" rel="noreferrer noopener" className="text-primary underline">
        {match[1]}
      </a>,
    );
    last = index + match[0].length;
  }
  if (last < line.length) parts.push(line.slice(last));
  return parts;
}

interface Loaded {
  title: string;
  content: string;
}

export function LegalDocumentDialog({
  docType,
  region,
  uiLanguage,
  onClose,
  container,
  asModal,
}: {
  docType: LegalDocumentKind | null;
  region: string;
  uiLanguage: "zh-CN" | "en-US";
  onClose(): void;
  container?: Element | null;
  asModal?: boolean;
}) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!docType) return;
    let current = true;
    setLoaded(null);
    setError(null);
    getTextContents(region, uiLanguage, [CONTENT_KEY[docType]]).then(
      (entries) => {
        if (!current) return;
        const entry = entries[0];
        if (!entry) {
          setError("region text content missing");
          return;
        }
        setLoaded({ title: entry.title ?? "", content: entry.contentMarkdown ?? "" });
      },
      (failure) => current && setError(errorMessageOf(failure)),
    );
    return () => {
      current = false;
    };
  }, [docType, region, uiLanguage]);

  const defaultTitle = t(docType === "privacy" ? "login.privacyPolicy" : "login.userAgreement");
  let body: ReactNode;
  if (error) body = <p className="rounded-md border border-destructive p-3 text-destructive">{error}</p>;
  else if (!loaded) body = <p className="text-muted-foreground">{t("login.loadingAgreement")}</p>;
  else if (!loaded.content) body = <p className="text-muted-foreground">{t("login.noContent")}</p>;
  else {
    const lines = loaded.content.split("\n");
    body = (
      <div className="leading-relaxed">
        {lines.map((line, i) => (
          <span key={i}>
            {renderLegalLine(line)}
            {i < lines.length - 1 ? <br /> : null}
          </span>
        ))}
      </div>
    );
  }

  return (
    <FullWindowPanel
      isOpen={docType !== null}
      title={loaded?.title || defaultTitle}
      onClose={onClose}
      container={container}
      asModal={asModal}
      autoFocusBack={asModal}
      captureEscape={asModal}
      trapFocus={asModal}
    >
      {body}
    </FullWindowPanel>
  );
}
