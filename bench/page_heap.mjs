// The page's memory as the DevTools protocol shows it, for the memory benches.
import { writeFileSync } from "node:fs";
import { join } from "node:path";

export async function snapshot(cdp) {
  const chunks = [];
  const collect = ({ chunk }) => chunks.push(chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", collect);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", collect);
  return chunks.join("");
}

/**
 * From a heap snapshot: the bytes of compiled code, and the bytes and counts
 * by kind of object (type and constructor name), largest first.
 */
function heapKinds(text) {
  const { snapshot: head, nodes, strings } = JSON.parse(text);
  const fields = head.meta.node_fields;
  const types = head.meta.node_types[0];
  const code = types.indexOf("code");
  const type = fields.indexOf("type");
  const name = fields.indexOf("name");
  const size = fields.indexOf("self_size");
  let codeTotal = 0;
  const kinds = new Map();
  for (let i = 0; i < nodes.length; i += fields.length) {
    const bytes = nodes[i + size];
    if (nodes[i + type] === code) codeTotal += bytes;
    const kind = `${types[nodes[i + type]]} ${String(strings[nodes[i + name]]).slice(0, 40)}`;
    const seen = kinds.get(kind) ?? { kind, bytes: 0, count: 0 };
    seen.bytes += bytes;
    seen.count += 1;
    kinds.set(kind, seen);
  }
  return {
    code: codeTotal,
    kinds: [...kinds.values()].sort((a, b) => b.bytes - a.bytes),
  };
}

/** How the kinds of objects grew from `before` to `after`, most first. */
export function kindGrowth(before, after, count = 12) {
  const was = new Map(before.kinds.map((k) => [k.kind, k]));
  return after.kinds
    .map((k) => ({
      kind: k.kind,
      bytes: k.bytes - (was.get(k.kind)?.bytes ?? 0),
      count: k.count - (was.get(k.kind)?.count ?? 0),
    }))
    .sort((a, b) => b.bytes - a.bytes)
    .slice(0, count);
}

/**
 * The page's memory after two full collections: the JavaScript heap, the
 * compiled code in it and the rest (the page's own objects), the DOM nodes and
 * the event listeners; with `snapshots` (a folder), the heap snapshot is kept
 * there as page-NAME.heapsnapshot.
 */
export async function measureHeap(cdp, name, snapshots) {
  // Twice: objects freed by the first collection's finalisers go in the second.
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { metrics } = await cdp.send("Performance.getMetrics");
  const value = (key) => metrics.find((m) => m.name === key)?.value ?? 0;
  const heap = value("JSHeapUsedSize");
  const text = await snapshot(cdp);
  if (snapshots)
    writeFileSync(join(snapshots, `page-${name}.heapsnapshot`), text);
  const { code, kinds } = heapKinds(text);
  return {
    heap,
    code,
    kinds,
    own: heap - code,
    nodes: value("Nodes"),
    listeners: value("JSEventListeners"),
  };
}
