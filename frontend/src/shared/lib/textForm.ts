// A text file's form: a leading byte-order mark and its line end. The page
// edits text without either and writes it back in the form of the file it
// replaces, so a file keeps both whoever edits it.

const BOM = "\uFEFF";

/** How a file writes its text: a leading byte-order mark, and its line end. */
export interface TextForm {
  bom: boolean;
  lineEnd: "\n" | "\r\n";
}

/** The form of a file's text: CRLF when most of its line ends are CRLF. */
export function textFormOf(raw: string): TextForm {
  const crlf = raw.match(/\r\n/g)?.length ?? 0;
  const lf = (raw.match(/\n/g)?.length ?? 0) - crlf;
  return { bom: raw.startsWith(BOM), lineEnd: crlf > lf ? "\r\n" : "\n" };
}

/** The text alone: no byte-order mark, LF line ends. */
export const decodeText = (raw: string): string => (raw.startsWith(BOM) ? raw.slice(1) : raw).replace(/\r\n/g, "\n");

/** The text written in `form`. */
export function encodeText(text: string, form: TextForm): string {
  const plain = decodeText(text);
  return (form.bom ? BOM : "") + (form.lineEnd === "\r\n" ? plain.replace(/\n/g, "\r\n") : plain);
}

/** `text` in the form of the file text `raw`: what a save of `raw`'s file writes. */
export const inFormOf = (raw: string, text: string): string => encodeText(text, textFormOf(raw));
