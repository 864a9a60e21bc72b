// Formats large JSON documents away from the page's main thread. The text
// goes back as UTF-8 bytes and the line index as numbers, both in
// transferred buffers: a copied string of many megabytes would cost the
// page's thread more to receive than decoding the bytes does.
import { formatJsonLines } from "./formattedJson";

self.onmessage = (event: MessageEvent<{ id: number; text: string }>) => {
  const { id, text } = event.data;
  const { text: formatted, starts, longestLine } = formatJsonLines(text);
  const bytes = new TextEncoder().encode(formatted);
  const index = starts as Int32Array;
  self.postMessage({ id, bytes, starts: index, longestLine }, { transfer: [bytes.buffer, index.buffer] });
};
