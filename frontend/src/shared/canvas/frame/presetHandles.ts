// Until the graph has measured a node it counts the node as visible, so that
// it gets rendered once to find its connection points. On a large canvas that
// renders every card at opening. Every node of our canvases connects on the
// middle of its left side (incoming) and of its right side (outgoing), so a
// node of known size can state those points up front and stays unrendered
// until it comes into view. Once measured, the measured points take over.
import { Position, type Node, type NodeHandle } from "@xyflow/react";

export function presetHandles(width: number, height: number): NodeHandle[] {
  return [
    { type: "target", position: Position.Left, x: 0, y: height / 2, width: 0, height: 0 },
    { type: "source", position: Position.Right, x: width, y: height / 2, width: 0, height: 0 },
  ];
}

/**
 * The node as handed to the graph: its dragged position and measured size, or,
 * before it is measured, its preset handles. `presets` keeps one preset copy
 * per node object, so a re-render does not make the graph see changed nodes.
 */
export function stageNode(
  node: Node,
  position: Node["position"] | undefined,
  size: { width: number; height: number } | undefined,
  presets: WeakMap<Node, Node>,
): Node {
  if (size) return { ...node, position: position ?? node.position, measured: size };
  const width = node.width ?? node.initialWidth;
  const height = node.height ?? node.initialHeight;
  const preset = !node.handles && width && height;
  if (position) return { ...node, position, ...(preset ? { handles: presetHandles(width, height) } : {}) };
  if (!preset) return node;
  let staged = presets.get(node);
  if (!staged) presets.set(node, (staged = { ...node, handles: presetHandles(width, height) }));
  return staged;
}
