// Until the graph has measured a node it counts the node as visible, so that
// it gets rendered once to find its connection points. On a large canvas that
// renders every card at opening. Every node of our canvases connects on the
// middle of one side: by default incoming on the left and outgoing on the
// right, else on the sides the node names (`targetPosition`,
// `sourcePosition`), so a node of known size can state those points up front
// and stays unrendered until it comes into view. Once measured, the measured
// points take over.
import { Position, type Node, type NodeHandle } from "@xyflow/react";

const pointOn = (side: Position, width: number, height: number) =>
  side === Position.Left
    ? { x: 0, y: height / 2 }
    : side === Position.Right
      ? { x: width, y: height / 2 }
      : side === Position.Top
        ? { x: width / 2, y: 0 }
        : { x: width / 2, y: height };

export function presetHandles(
  width: number,
  height: number,
  sides: { target?: Position; source?: Position } = {},
): NodeHandle[] {
  const target = sides.target ?? Position.Left;
  const source = sides.source ?? Position.Right;
  return [
    { type: "target", position: target, ...pointOn(target, width, height), width: 0, height: 0 },
    { type: "source", position: source, ...pointOn(source, width, height), width: 0, height: 0 },
  ];
}

const presetOf = (node: Node, width: number, height: number) =>
  presetHandles(width, height, { target: node.targetPosition, source: node.sourcePosition });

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
  if (position) return { ...node, position, ...(preset ? { handles: presetOf(node, width, height) } : {}) };
  if (!preset) return node;
  let staged = presets.get(node);
  if (!staged) presets.set(node, (staged = { ...node, handles: presetOf(node, width, height) }));
  return staged;
}
