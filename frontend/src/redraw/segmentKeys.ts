// Segment keys and the episode and segment ids that redraw rows mention.
import { episodeCodeOf } from "../canvas/names";

const UNIT_PATTERN = /(?:^|[^A-Z])(GROUP|GU|UNIT|SEGMENT|SEG|U|G)[\s_-]*0*(\d{1,3})(?!\d)/;
const SEGMENT_WORD_PATTERN = /(?:片段|SEGMENT)\s*[_-]?\s*0*(\d{1,3})(?!\d)/;

const pad = (value: string | number) => String(value).padStart(2, "0");

/** The key of a segment named by a file or unit name: EP03-GU02, GROUP05, SEG07; "" for none. */
export function redrawSegmentKeyOf(name: string, path = ""): string {
  const upper = name.toUpperCase();
  const unit = UNIT_PATTERN.exec(upper);
  const word = SEGMENT_WORD_PATTERN.exec(upper);
  let key = "";
  if (unit) {
    const prefix = unit[1] === "UNIT" ? "U" : unit[1] === "SEGMENT" ? "SEG" : unit[1];
    key = `${prefix}${pad(unit[2])}`;
  } else if (word) {
    key = `SEG${pad(word[1])}`;
  }
  if (!key) return "";
  const episode = episodeCodeOf(path || name);
  return episode ? `${episode}-${key}` : key;
}

/** The label of a segment key; an episode view drops the key's own episode code. */
export function redrawSegmentLabel(key: string, inEpisodeView: boolean): string {
  const label = key || "SEG";
  return inEpisodeView ? label.replace(/^EP\d{2,3}[-_]/i, "") : label;
}

const LIST_SEPARATORS = /[\n,，、；;|]/;

/** Segment ids of a row field: EP3 U2 → EP03-SEG02, GU 4 → SEG04, bare 5 → SEG05; time ranges stay as text. */
export function segmentIdsOf(value: unknown): string[] {
  const parts = (
    Array.isArray(value)
      ? value.map(String)
      : typeof value === "string" || typeof value === "number"
        ? [String(value)]
        : []
  )
    .flatMap((text) => text.split(LIST_SEPARATORS))
    .map((text) => text.trim())
    .filter(Boolean);
  const ids = parts.flatMap((text): string[] => {
    if (/\d+:\d{2}\s*[-~–]\s*\d+:\d{2}/.test(text) || /EP\s*\d+.*\d+(?:\.\d+)?\s*[-~–]\s*\d+(?:\.\d+)?/i.test(text)) {
      return [text];
    }
    if (/^\d{1,3}$/.test(text)) return [`SEG${pad(text)}`];
    const upper = text.toUpperCase();
    const unit = UNIT_PATTERN.exec(upper) ?? SEGMENT_WORD_PATTERN.exec(upper);
    if (!unit) return [];
    const number = pad(unit[unit.length - 1]);
    const episode = episodeCodeOf(upper);
    return [episode ? `${episode}-SEG${number}` : `SEG${number}`];
  });
  return [...new Set(ids)];
}

/** Episode codes of a row field: 第3集, 第3话 and EP 3 all give EP03. */
export function episodeIdsOf(value: unknown): string[] {
  const texts = Array.isArray(value)
    ? value.map(String)
    : typeof value === "string" || typeof value === "number"
      ? [String(value)]
      : [];
  const codes = texts.flatMap((text) =>
    [...text.matchAll(/第\s*(\d{1,3})\s*[集话]|EP\s*[_-]?\s*(\d{1,3})/gi)].map(
      (match) => `EP${pad(Number(match[1] ?? match[2]))}`,
    ),
  );
  return [...new Set(codes)];
}
