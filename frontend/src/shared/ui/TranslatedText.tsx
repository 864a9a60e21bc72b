import { useTranslation } from "react-i18next";

/**
 * A text that follows the language while it is shown: a toast raised before a
 * language switch stays up for seconds and would otherwise keep the old one.
 */
export function TranslatedText({ textKey, values }: { textKey: string; values?: Record<string, unknown> }) {
  const { t } = useTranslation();
  return <>{t(textKey, values)}</>;
}
