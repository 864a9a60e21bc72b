// Group numbers and keys of the drama video grouping plans, which name
// groups as "GROUP07", "EP01_G3", "第三组" or "十二组" depending on who wrote them.
import { chineseNumeral, chineseNumeralPattern } from "../shared/lib/chineseNumerals";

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
