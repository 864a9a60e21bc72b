import { useCallback, useEffect, useRef, useState } from "react";
import type { JsonDocument } from "./jsonDocument";

/** Blocks kept after they scrolled away; the rest are asked for again when shown. */
export const KEPT_BLOCKS = 256;

interface Cache {
  document: JsonDocument;
  blocks: Map<number, string[]>;
}

/**
 * The lines of the shown blocks of a document. Lines at hand are read
 * directly; others are fetched once per block and kept while near the view,
 * so the page holds a window of a large document, never the whole text.
 */
export function useLineBlocks(document: JsonDocument, shown: number[], perBlock: number) {
  const [cache, setCache] = useState<Cache>({ document, blocks: new Map() });
  const pending = useRef<{ document: JsonDocument; blocks: Set<number> }>({ document, blocks: new Set() });
  const current = cache.document === document ? cache : null;
  const key = shown.join(",");

  useEffect(() => {
    if (pending.current.document !== document) pending.current = { document, blocks: new Set() };
    const asked = pending.current.blocks;
    for (const block of key === "" ? [] : key.split(",").map(Number)) {
      if (asked.has(block) || current?.blocks.has(block) || document.peek(block * perBlock, block * perBlock + 1))
        continue;
      asked.add(block);
      void document.fetch(block * perBlock, (block + 1) * perBlock).then((lines) => {
        asked.delete(block);
        setCache((previous) => {
          if (pending.current.document !== document) return previous;
          const blocks = new Map(previous.document === document ? previous.blocks : []);
          blocks.set(block, lines);
          return { document, blocks: evictFarthest(blocks, block) };
        });
      });
    }
  }, [document, key, perBlock, current]);

  return useCallback(
    (block: number) => document.peek(block * perBlock, (block + 1) * perBlock) ?? current?.blocks.get(block) ?? null,
    [document, perBlock, current],
  );
}

/** Drops the blocks farthest from the one just shown once more than `KEPT_BLOCKS` are kept. */
export function evictFarthest(blocks: Map<number, string[]>, near: number): Map<number, string[]> {
  if (blocks.size <= KEPT_BLOCKS) return blocks;
  const far = [...blocks.keys()].sort((a, b) => Math.abs(b - near) - Math.abs(a - near));
  for (const block of far.slice(0, blocks.size - KEPT_BLOCKS)) blocks.delete(block);
  return blocks;
}
