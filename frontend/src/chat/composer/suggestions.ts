// Inline suggestions of the composer: "@" mentions of the attachments by
// their reference labels, and "#" for the picture-book skill of the
// all-purpose project type. Pure functions of the text and the caret.
import { attachmentReferenceLabel, type ChatAttachment } from "../attachments/attachmentKinds";

export interface SkillOption {
  name: string;
  path: string;
}

export interface SuggestionToken {
  start: number;
  end: number;
}

export type SuggestionItem =
  | { kind: "attachment"; key: string; insert: string; label: string; attachment: ChatAttachment }
  | { kind: "skill"; key: string; insert: string; label: string; skill: SkillOption };

export interface Suggestions {
  token: SuggestionToken;
  /** Identifies the token, so that a list closed by Escape stays closed until it changes. */
  tokenKey: string;
  items: SuggestionItem[];
}

export const UNIVERSAL_PROJECT_TYPE = "mirevak_studio";
const PICTURE_BOOK_SKILL = "picture-book-story-video";
const SKILL_WORDS = ["picture", "picture-book", PICTURE_BOOK_SKILL, "绘本"];
const MAX_MENTIONS = 12;
const isSpace = (c: string | undefined) => c !== undefined && /\s/.test(c);
const MENTION_TAIL = /^[\p{L}\p{N}_-]*/u;

function skillToken(text: string, caret: number): SuggestionToken | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf("#");
  if (at < 0 || (at > 0 && !isSpace(text[at - 1])) || /\s/.test(before.slice(at))) return null;
  const rest = text.slice(at);
  const end = at + (/\s/.exec(rest)?.index ?? rest.length);
  return { start: at, end };
}

function mentionToken(text: string, caret: number): SuggestionToken | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf("@");
  if (at < 0 || /\s/.test(before.slice(at))) return null;
  const startsWord = at === 0 || isSpace(text[at - 1]);
  const end = startsWord ? caret + (MENTION_TAIL.exec(text.slice(caret))?.[0].length ?? 0) : caret;
  return { start: at, end };
}

function skillItems(query: string, skills: SkillOption[]): SuggestionItem[] | null {
  if (!query || !SKILL_WORDS.some((word) => word.startsWith(query) || query.startsWith(word))) return null;
  return skills
    .filter((skill) => skill.name === PICTURE_BOOK_SKILL)
    .map((skill) => ({
      kind: "skill",
      key: `skill:${skill.path}`,
      insert: `$${skill.name} `,
      label: skill.name,
      skill,
    }));
}

function mentionItems(query: string, attachments: ChatAttachment[]): SuggestionItem[] {
  const items: SuggestionItem[] = [];
  attachments.forEach((attachment, index) => {
    if (items.length >= MAX_MENTIONS || !(attachment.path || attachment.externalPath)) return;
    const label = attachmentReferenceLabel(attachments, index);
    if (!`${label} ${attachment.name} ${attachment.path}`.toLowerCase().includes(query)) return;
    items.push({ kind: "attachment", key: `file:${attachment.path}`, insert: `${label} `, label, attachment });
  });
  return items;
}

/** The suggestions for the caret, or null when there is no list to show. */
export function composerSuggestions(
  text: string,
  caret: number,
  context: { attachments: ChatAttachment[]; skills: SkillOption[]; projectTypeId: string | null },
): Suggestions | null {
  if (caret < 0) return null;
  const keyOf = (token: SuggestionToken) => `${token.start}:${text.slice(token.start, token.end)}`;
  if (context.projectTypeId === UNIVERSAL_PROJECT_TYPE) {
    const token = skillToken(text, caret);
    const items = token && skillItems(text.slice(token.start + 1, token.end).toLowerCase(), context.skills);
    if (token && items) return { token, tokenKey: keyOf(token), items };
  }
  const token = mentionToken(text, caret);
  if (!token) return null;
  const items = mentionItems(text.slice(token.start + 1, token.end).toLowerCase(), context.attachments);
  return items.length > 0 ? { token, tokenKey: keyOf(token), items } : null;
}

/** The text with the token replaced by the item, and the caret behind the insertion. */
export function applySuggestion(text: string, token: SuggestionToken, item: SuggestionItem) {
  return {
    text: text.slice(0, token.start) + item.insert + text.slice(token.end),
    caret: token.start + item.insert.length,
  };
}

/** The skills chosen from the suggestions that the text still names. */
export function skillsStillNamed(chosen: SkillOption[], text: string): SkillOption[] {
  return chosen.filter((skill) => text.includes(`$${skill.name}`));
}
