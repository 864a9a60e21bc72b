// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { JsonDocument } from "./jsonDocument";
import { useFindInFile } from "./useFindInFile";
import { evictFarthest, KEPT_BLOCKS, useLineBlocks } from "./useLineBlocks";

/** A document held elsewhere: each fetch waits until the test answers it. */
function remoteDocument(name: string) {
  const asked: { from: number; to: number; answer(): void }[] = [];
  const document: JsonDocument = {
    starts: [0],
    longestLine: 0,
    length: 0,
    peek: () => null,
    fetch: (from, to) =>
      new Promise((resolve) =>
        asked.push({
          from,
          to,
          answer: () => resolve(Array.from({ length: to - from }, (_, i) => `${name}${from + i}`)),
        }),
      ),
    find: async () => [],
    close: () => undefined,
  };
  return { document, asked };
}

describe("lines of a document held in the worker", () => {
  it("fetches each shown block once, and drops what a replaced document answers late", async () => {
    const a = remoteDocument("a");
    const b = remoteDocument("b");
    const { result, rerender } = renderHook(({ doc, shown }) => useLineBlocks(doc, shown, 2), {
      initialProps: { doc: a.document, shown: [0, 3] },
    });
    expect(result.current(0)).toBeNull();
    rerender({ doc: a.document, shown: [0, 3] });
    expect(a.asked.map((r) => [r.from, r.to])).toEqual([
      [0, 2],
      [6, 8],
    ]);
    await act(async () => a.asked[1].answer());
    expect(result.current(3)).toEqual(["a6", "a7"]);
    rerender({ doc: b.document, shown: [0] });
    await act(async () => a.asked[0].answer());
    expect(result.current(0)).toBeNull();
    await act(async () => b.asked[0].answer());
    await waitFor(() => expect(result.current(0)).toEqual(["b0", "b1"]));
    expect(result.current(3)).toBeNull();
  });

  it("keeps the blocks nearest the view once too many were shown", () => {
    const blocks = new Map(Array.from({ length: KEPT_BLOCKS + 2 }, (_, i) => [i, [`${i}`]]));
    const kept = [...evictFarthest(blocks, 0).keys()];
    expect(kept).toHaveLength(KEPT_BLOCKS);
    expect(kept).not.toContain(KEPT_BLOCKS + 1);
    expect(kept).toContain(0);
  });
});

describe("find in a document held in the worker", () => {
  it("shows the answer of the current query only", async () => {
    const answers = new Map<string, (m: { start: number; end: number }[]) => void>();
    const search = (query: string) => new Promise<{ start: number; end: number }[]>((r) => answers.set(query, r));
    const { result } = renderHook(() => useFindInFile("big.json", "", search));
    act(() => result.current.setQuery("a"));
    act(() => result.current.setQuery("ab"));
    await act(async () => answers.get("ab")?.([{ start: 4, end: 6 }]));
    await act(async () => answers.get("a")?.([{ start: 0, end: 1 }]));
    expect(result.current.matches).toEqual([{ start: 4, end: 6 }]);
  });
});
