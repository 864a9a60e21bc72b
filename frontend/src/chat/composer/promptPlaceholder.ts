// The composer's rotating placeholder: each start of the page shows the next
// of the texts offered for the language and project type, and a text chosen
// once stays for the rest of the page's life while it is still offered.
import { readStored, writeStored } from "../../shared/lib/storage";

export const PLACEHOLDER_STORAGE_KEY = "mirevak.chatComposer.promptPlaceholder";

/** The offered texts, else the language's list, else its single text; blank ones dropped. */
export function placeholderCandidates(options: string[], languageList: unknown, single: string): string[] {
  const nonBlank = (list: unknown) =>
    Array.isArray(list) ? list.filter((text): text is string => typeof text === "string" && text.trim() !== "") : [];
  const offered = nonBlank(options);
  if (offered.length > 0) return offered;
  const listed = nonBlank(languageList);
  return listed.length > 0 ? listed : [single];
}

export const placeholderScope = (language: string | null | undefined, key: string | null | undefined) =>
  `${language || "default"}:${key || "default"}`;

/** Choices made by this page instance, by scope. */
const chosenThisPage = new Map<string, string>();

export function choosePlaceholder(
  candidates: string[],
  scope: string,
  {
    memory = chosenThisPage,
    stored,
    random = Math.random,
  }: { memory?: Map<string, string>; stored?: string | null; random?: () => number } = {},
): string {
  const earlier = memory.get(scope);
  if (earlier !== undefined && candidates.includes(earlier)) return earlier;
  const last = stored === undefined ? readStored(`${PLACEHOLDER_STORAGE_KEY}:${scope}`) : stored;
  const at = last === null ? -1 : candidates.indexOf(last);
  const text =
    candidates.length === 1
      ? candidates[0]
      : at >= 0
        ? candidates[(at + 1) % candidates.length]
        : candidates[Math.floor(random() * candidates.length) % candidates.length];
  memory.set(scope, text);
  return text;
}

export function rememberPlaceholder(scope: string, text: string): void {
  writeStored(`${PLACEHOLDER_STORAGE_KEY}:${scope}`, text);
}
