// Numbers written with Chinese numerals, as episode and group names use them
// ("第十二集", "三组").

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

/** A run of up to eight numeral characters, for use inside a pattern. */
export const chineseNumeralPattern = "[零〇一二两三四五六七八九十百]{1,8}";

// Digits alone read positionally (一二 = 12); with 十 or 百 as a sum in
// which a missing multiplier counts 1 (十二 = 12, 一百零五 = 105).
export function chineseNumeral(text: string): number {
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
