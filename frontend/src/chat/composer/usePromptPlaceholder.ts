import { useEffect, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { choosePlaceholder, placeholderCandidates, placeholderScope, rememberPlaceholder } from "./promptPlaceholder";

/**
 * The placeholder for the language and project type, remembered so the next
 * start shows the next one. Stable across renders: a choice holds for the page
 * instance while it is still offered.
 */
export function usePromptPlaceholder(
  options: string[] | undefined,
  key: string | null | undefined,
  language: string | undefined,
): string {
  const { t } = useTranslation();
  // Read once per language and options, not on every key of the composer.
  const candidates = useMemo(
    () =>
      placeholderCandidates(
        options ?? [],
        t("agent.desktop.promptPlaceholders", { returnObjects: true }),
        t("agent.desktop.promptPlaceholder"),
      ),
    [options, t],
  );
  const scope = placeholderScope(language, key);
  const text = choosePlaceholder(candidates, scope);
  useEffect(() => rememberPlaceholder(scope, text), [scope, text]);
  return text;
}
