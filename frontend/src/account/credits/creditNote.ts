// The credit note as the member service writes it: numbered items, some of
// which describe features this application does not offer and are dropped.

const DROPPED = ["音色自动匹配", "对口型视频"];
// A number that starts the text or follows white space or a sentence end,
// then its delimiter (not followed by a digit), then the spaces after it.
const MARKER = /(^|[\s;；。])(\d+)([.．、])(?!\d)([ \t]*)/g;

interface Item {
  start: number;
  delimiter: string;
  spacing: string;
  contentStart: number;
}

export function cleanCreditNote(text: string): string {
  const items: Item[] = [];
  for (const match of text.matchAll(MARKER)) {
    const start = match.index + match[1].length;
    items.push({ start, delimiter: match[3], spacing: match[4], contentStart: match.index + match[0].length });
  }
  if (items.length === 0) return text;
  let out = text.slice(0, items[0].start);
  let number = 0;
  let dropped = false;
  items.forEach((item, i) => {
    const content = text.slice(item.contentStart, items[i + 1]?.start ?? text.length);
    if (DROPPED.some((word) => content.includes(word))) {
      dropped = true;
      return;
    }
    number += 1;
    out += `${number}${item.delimiter}${item.spacing}${content}`;
  });
  if (!dropped) return out;
  return out
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .replace(/[;；]\s*$/, "。");
}
