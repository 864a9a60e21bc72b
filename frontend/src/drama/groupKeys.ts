// Group numbers and keys of the drama video grouping plans, which name
// groups as "GROUP07", "EP01_G3", "第三组" or "十二组" depending on who wrote them.
import { chineseNumeral, chineseNumeralPattern } from "../shared/lib/chineseNumerals";
import { pad } from "./semanticValues";

const numeral = chineseNumeralPattern;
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
