import { Position, type Node } from "@xyflow/react";
import { describe, expect, it } from "vitest";
import { stageNode } from "./presetHandles";

const node = (extra: Partial<Node> = {}): Node => ({ id: "n", position: { x: 10, y: 20 }, data: {}, ...extra });

describe("nodes handed to the graph", () => {
  it("gives a sized, unmeasured node its connection points without rendering it, once per node object", () => {
    const presets = new WeakMap<Node, Node>();
    const sized = node({ width: 192, height: 178 });
    const staged = stageNode(sized, undefined, undefined, presets);
    expect(staged.handles).toEqual([
      { type: "target", position: Position.Left, x: 0, y: 89, width: 0, height: 0 },
      { type: "source", position: Position.Right, x: 192, y: 89, width: 0, height: 0 },
    ]);
    // A re-render must not hand the graph a changed node.
    expect(stageNode(sized, undefined, undefined, presets)).toBe(staged);
    // A node whose height comes from its content uses its layout height until measured.
    expect(stageNode(node({ width: 336, initialHeight: 190 }), undefined, undefined, presets).handles?.[0].y).toBe(95);
  });

  it("puts the points on the sides a node names", () => {
    const staged = stageNode(
      node({ width: 336, height: 230, sourcePosition: Position.Bottom, targetPosition: Position.Top }),
      undefined,
      undefined,
      new WeakMap(),
    );
    expect(staged.handles).toEqual([
      { type: "target", position: Position.Top, x: 168, y: 0, width: 0, height: 0 },
      { type: "source", position: Position.Bottom, x: 168, y: 230, width: 0, height: 0 },
    ]);
  });

  it.each([
    ["measured: the graph's own measurement wins", node({ width: 192, height: 178 }), { width: 200, height: 180 }],
    ["without a size", node(), undefined],
    ["with its own handles", node({ width: 10, height: 10, handles: [] }), undefined],
  ])("%s", (_name, given, size) => {
    const staged = stageNode(given, { x: 1, y: 2 }, size, new WeakMap());
    expect(staged.position).toEqual({ x: 1, y: 2 });
    expect(staged.measured).toEqual(size);
    expect(staged.handles).toEqual(given.handles);
  });
});
