import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import type { TextKey, Translate } from "../lib/textKeys";

/**
 * A text that follows the language while it is shown: a toast raised before a
 * language switch stays up for seconds and would otherwise keep the old one.
 */
export function TranslatedText({ textKey, values }: { textKey: TextKey; values?: TOptions }) {
  // Through `Translate`: i18next's own type of `t` works through every key for a key it cannot narrow.
  const translate: Translate = useTranslation().t;
  return <>{translate(textKey, values)}</>;
}
