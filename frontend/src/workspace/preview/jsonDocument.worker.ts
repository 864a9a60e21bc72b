// Holds large formatted JSON documents away from the page's main thread.
// The page gets only a document's line index; it asks for the lines it shows
// and runs its searches here, so it never holds (or receives in one message)
// the whole formatted text.
import { findMatches } from "./findInFile";
import { formatJsonLines, linesOf, type FormattedJson } from "./formattedJson";
import type { WorkerRequest } from "./jsonDocument";

const documents = new Map<number, FormattedJson>();
const arriving = new Map<number, string[]>();

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  if (request.kind === "close") {
    documents.delete(request.doc);
    return;
  }
  if (request.kind === "append") {
    const pieces = arriving.get(request.doc) ?? [];
    pieces.push(request.text);
    arriving.set(request.doc, pieces);
    return;
  }
  if (request.kind === "open") {
    const pieces = arriving.get(request.doc) ?? [];
    arriving.delete(request.doc);
    const formatted = formatJsonLines(pieces.join("") + request.text);
    documents.set(request.doc, formatted);
    const starts = new Int32Array(formatted.starts);
    const answer = { id: request.id, starts, longestLine: formatted.longestLine, length: formatted.text.length };
    self.postMessage(answer, { transfer: [starts.buffer] });
    return;
  }
  const formatted = documents.get(request.doc);
  if (request.kind === "lines") {
    self.postMessage({ id: request.id, lines: formatted ? linesOf(formatted, request.from, request.to) : [] });
    return;
  }
  const matches = formatted ? findMatches(formatted.text, request.query) : [];
  const flat = new Int32Array(matches.length * 2);
  matches.forEach((match, i) => {
    flat[2 * i] = match.start;
    flat[2 * i + 1] = match.end;
  });
  self.postMessage({ id: request.id, matches: flat }, { transfer: [flat.buffer] });
};
