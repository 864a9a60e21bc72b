// Group numbers and keys of the drama video grouping plans, which name
// groups as "GROUP07", "EP01_G3", "第三组" or "十二组" depending on who wrote them.
import { pad } from "./semanticValues";

const digitOf: Record<string, number> = {
  零: 0,
  〇: 0,
  一: 1,
  二: 2,
  两: 2,
  三: 3,
  四: 4,
  五: 5,
  六: 6,
  七: 7,
  八: 8,
  九: 9,
};

// Digits alone read positionally (一二 = 12); with 十 or 百 as a sum in
// which a missing multiplier counts 1 (十二 = 12, 一百零五 = 105).
function chineseNumeral(text: string): number {
  if (!/[十百]/.test(text)) return Number([...text].map((ch) => digitOf[ch]).join(""));
  let total = 0;
  let pending: number | null = null;
  for (const ch of text) {
    if (ch === "百" || ch === "十") {
      total += (pending ?? 1) * (ch === "百" ? 100 : 10);
      pending = null;
    } else pending = digitOf[ch];
  }
  return total + (pending ?? 0);
}

const numeral = "[零〇一二两三四五六七八九十百]{1,8}";
const positive = (n: number) => (Number.isFinite(n) && n > 0 ? n : null);

export function groupNumberOf(key: string): number | null {
  const upper = key.toUpperCase();
  const patterns: RegExp[] = [
    /(?:GROUP|_G|^G)\s*0*(\d{1,3})/,
    /第\s*(\d+)\s*组?/,
    /(\d+)\s*组/,
    /(?:^|[^A-Z0-9])(\d{1,3})$/,
  ];
  for (const pattern of patterns) {
    const match = pattern.exec(upper);
    if (match) return positive(Number(match[1]));
  }
  const numeralMatch = new RegExp(`(${numeral})组`).exec(upper) ?? new RegExp(`^(${numeral})$`).exec(upper);
  return numeralMatch ? positive(chineseNumeral(numeralMatch[1])) : null;
}

export function normalizedGroupKey(text: string): string {
  const upper = text.toUpperCase().trim();
  const key = (episode: string, group: number | null) =>
    group && Number(episode) > 0 ? `EP${pad(Number(episode))}_G${pad(group)}` : "";
  const grouped = /EP0*(\d{1,3})[^A-Z0-9]*(?:GROUP|G)\s*0*(\d{1,3})/.exec(upper);
  if (grouped) return key(grouped[1], Number(grouped[2]));
  const dashed = /EP0*(\d{1,3})-0*(\d{1,3})$/.exec(upper);
  if (dashed) return key(dashed[1], Number(dashed[2]));
  if (!upper.includes("_SC")) {
    const separated = /EP0*(\d{1,3})[^A-Z0-9]+0*(\d{1,3})$/.exec(upper);
    if (separated) return key(separated[1], Number(separated[2]));
  }
  const episode = /EP0*(\d{1,3})/.exec(upper);
  if (!episode) return "";
  const rest = upper.slice(episode.index + episode[0].length);
  return key(episode[1], groupNumberOf(rest));
}
