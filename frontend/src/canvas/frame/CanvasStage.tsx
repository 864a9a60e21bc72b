import {
  Background,
  BackgroundVariant,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  useViewport,
  type Connection,
  type Edge,
  type Node,
  type NodeTypes,
  type OnNodesChange,
  type Viewport,
  type XYPosition,
} from "@xyflow/react";
import "@xyflow/react/dist/base.css";
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
  type RefObject,
} from "react";
import { CanvasToolbar } from "./CanvasToolbar";
import type { CanvasLayoutProps } from "./layoutProps";
import { stageNode } from "./presetHandles";
import { useViewMotion } from "./viewMotion";
import { readStoredViewport, writeStoredViewport } from "./viewStore";
import {
  clampZoom,
  DEFAULT_CANVAS_ZOOM,
  MAX_CANVAS_ZOOM,
  MIN_CANVAS_ZOOM,
  nextZoomStep,
  nodeControlScale,
  nodeControlsShown,
  previousZoomStep,
} from "./zoom";

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface NodeSize {
  width: number;
  height: number;
}

/** What a canvas can ask of its stage from outside the graph. */
export interface CanvasStageApi {
  zoom(): number;
  /** Centres a rectangle of the graph at the current zoom (or the one given). */
  centre(bounds: Bounds, options?: { zoom?: number; duration?: number }): void;
  resetView(): void;
  /** The graph position of a point on the screen. */
  screenToGraph(point: { x: number; y: number }): XYPosition;
  size(): { width: number; height: number };
}

export interface CanvasStageProps extends CanvasLayoutProps {
  nodes: Node[];
  edges: Edge[];
  nodeTypes: NodeTypes;
  /** What the view centres on at first and on a layout reset; null fits the graph instead. */
  startBounds: Bounds | null;
  /** Local storage key of the remembered viewport, when this canvas keeps one. */
  viewportKey?: string;
  panMode: boolean;
  onPanModeChange(on: boolean): void;
  /** Called on a layout reset after dragged positions are forgotten. */
  onResetLayout?(): void;
  toolbarLeading?: ReactNode;
  connectable?: boolean;
  onConnect?(connection: Connection): void;
  isValidConnection?(connection: Connection | Edge): boolean;
  onPaneContextMenu?(event: MouseEvent | React.MouseEvent): void;
  onPaneClick?(): void;
  onMoveStart?(): void;
  onInteractionChange?(interacting: boolean): void;
  /** The rendered sizes of the nodes, for layouts that make room for what a node really takes. */
  onMeasured?(sizes: Readonly<Record<string, NodeSize>>): void;
  apiRef?: Ref<CanvasStageApi>;
  testId?: string;
  children?: ReactNode;
}

/**
 * The node graph every skill canvas is drawn on: dotted background, zoom
 * within the steps, pan mode, remembered viewport, dragged positions, and
 * the toolbar at the bottom. Only nodes in view are rendered.
 */
export function CanvasStage(props: CanvasStageProps) {
  return (
    <ReactFlowProvider>
      <Stage {...props} />
    </ReactFlowProvider>
  );
}

function Stage({
  nodes,
  edges,
  nodeTypes,
  startBounds,
  viewportKey,
  panMode,
  onPanModeChange,
  onResetLayout,
  toolbarLeading,
  layoutExpanded,
  onLayoutExpandedChange,
  connectable = false,
  onConnect,
  isValidConnection,
  onPaneContextMenu,
  onPaneClick,
  onMoveStart,
  onInteractionChange,
  onMeasured,
  apiRef,
  testId,
  children,
}: CanvasStageProps) {
  const flow = useReactFlow();
  const box = useRef<HTMLDivElement>(null);
  const [dragged, setDragged] = useState<Record<string, XYPosition>>({});
  const [measured, setMeasured] = useState<Record<string, NodeSize>>({});
  const storeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const motion = useViewMotion(box);

  const presets = useRef(new WeakMap<Node, Node>());
  const flowNodes = useMemo(
    () => nodes.map((node) => stageNode(node, dragged[node.id], measured[node.id], presets.current)),
    [nodes, dragged, measured],
  );

  // Positions and sizes of nodes that left the graph are forgotten.
  useEffect(() => {
    const ids = new Set(nodes.map((n) => n.id));
    const keep = <T,>(record: Record<string, T>) => {
      const kept = Object.entries(record).filter(([id]) => ids.has(id));
      return kept.length === Object.keys(record).length ? record : Object.fromEntries(kept);
    };
    setDragged(keep);
    setMeasured(keep);
  }, [nodes]);

  useEffect(() => onMeasured?.(measured), [measured, onMeasured]);

  const onNodesChange: OnNodesChange = useCallback((changes) => {
    const dims = changes.getByType("dimensions").filter((c) => c.dimensions);
    if (dims.length > 0) {
      setMeasured((current) => {
        const next = { ...current };
        for (const c of dims) next[c.id] = c.dimensions!;
        return next;
      });
    }
    const moves = changes.getByType("position").filter((c) => c.position);
    if (moves.length > 0) {
      setDragged((current) => {
        const next = { ...current };
        for (const c of moves) next[c.id] = c.position!;
        return next;
      });
    }
  }, []);

  const size = useCallback(() => {
    const rect = box.current?.getBoundingClientRect();
    return rect && rect.width > 0 ? { width: rect.width, height: rect.height } : { width: 1024, height: 720 };
  }, []);

  const centreOn = useCallback(
    (bounds: Bounds, options: { zoom?: number; duration?: number } = {}) => {
      const transition = flow.setCenter(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, {
        zoom: clampZoom(options.zoom ?? flow.getZoom()),
        duration: options.duration ?? 0,
      });
      motion.follow(transition);
      return transition;
    },
    [flow, motion],
  );
  const centre = useCallback(
    (bounds: Bounds, options?: { zoom?: number; duration?: number }) => void centreOn(bounds, options),
    [centreOn],
  );

  const showStart = useCallback(() => {
    if (startBounds) return centreOn(startBounds, { zoom: DEFAULT_CANVAS_ZOOM });
    const transition = flow.fitView({ maxZoom: DEFAULT_CANVAS_ZOOM });
    motion.follow(transition);
    return transition;
  }, [centreOn, flow, motion, startBounds]);

  const resetView = useCallback(() => {
    setDragged({});
    onResetLayout?.();
    showStart();
  }, [onResetLayout, showStart]);

  useImperativeHandle(
    apiRef,
    () => ({
      zoom: () => flow.getZoom(),
      centre,
      resetView,
      screenToGraph: (point) => flow.screenToFlowPosition(point),
      size,
    }),
    [centre, flow, resetView, size],
  );

  // First view: the remembered corner at the default zoom, else the start.
  const shown = useRef(false);
  const onInit = useCallback(() => {
    if (shown.current) return;
    shown.current = true;
    const stored = viewportKey ? readStoredViewport(viewportKey) : null;
    const first = stored
      ? flow.setViewport({ x: -stored.left, y: -stored.top, zoom: DEFAULT_CANVAS_ZOOM })
      : showStart();
    void first.catch(() => undefined).then(motion.placed);
  }, [flow, motion, showStart, viewportKey]);

  const onMoveEnd = useCallback(
    (_event: unknown, viewport: Viewport) => {
      motion.moving(false);
      onInteractionChange?.(false);
      if (!viewportKey) return;
      if (storeTimer.current) clearTimeout(storeTimer.current);
      storeTimer.current = setTimeout(() => writeStoredViewport(viewportKey, viewport), 160);
    },
    [motion, onInteractionChange, viewportKey],
  );
  useEffect(() => () => void (storeTimer.current && clearTimeout(storeTimer.current)), []);

  return (
    <div ref={box} className="skill-canvas-stage relative size-full" data-skill-canvas-stage data-testid={testId}>
      <ReactFlow
        nodes={flowNodes}
        edges={edges}
        nodeTypes={nodeTypes}
        onNodesChange={onNodesChange}
        onInit={onInit}
        onMoveStart={() => {
          motion.moving(true);
          onInteractionChange?.(true);
          onMoveStart?.();
        }}
        onMoveEnd={onMoveEnd}
        onNodeDragStart={() => onInteractionChange?.(true)}
        onNodeDragStop={() => onInteractionChange?.(false)}
        minZoom={MIN_CANVAS_ZOOM}
        maxZoom={MAX_CANVAS_ZOOM}
        defaultViewport={{ x: 0, y: 0, zoom: DEFAULT_CANVAS_ZOOM }}
        zoomOnDoubleClick={false}
        panOnDrag={panMode}
        nodesDraggable={panMode}
        nodesConnectable={connectable}
        connectOnClick={connectable}
        elementsSelectable={false}
        onConnect={onConnect}
        isValidConnection={isValidConnection}
        onPaneContextMenu={onPaneContextMenu}
        onPaneClick={onPaneClick}
        onlyRenderVisibleElements
        proOptions={{ hideAttribution: true }}
        deleteKeyCode={null}
      >
        <Background variant={BackgroundVariant.Dots} gap={24} size={1.5} className="text-border" />
      </ReactFlow>
      <StageToolbar
        panMode={panMode}
        onPanModeChange={onPanModeChange}
        onResetLayout={onResetLayout ? resetView : undefined}
        leading={toolbarLeading}
        layoutExpanded={layoutExpanded}
        onLayoutExpandedChange={onLayoutExpandedChange}
        follow={motion.follow}
      />
      <NodeControlSize stage={box} />
      {children}
    </div>
  );
}

// Sizes the controls on the nodes for the zoom through the stage's style
// (index.css), so a zoom re-renders no node.
function NodeControlSize({ stage }: { stage: RefObject<HTMLDivElement | null> }) {
  const { zoom } = useViewport();
  useLayoutEffect(() => {
    stage.current?.style.setProperty("--node-control-scale", String(nodeControlScale(zoom)));
    stage.current?.toggleAttribute("data-node-controls-hidden", !nodeControlsShown(zoom));
  }, [stage, zoom]);
  return null;
}

// Reads the zoom on its own, so a pan re-renders only the toolbar.
function StageToolbar(
  props: CanvasLayoutProps & {
    panMode: boolean;
    onPanModeChange(on: boolean): void;
    onResetLayout?(): void;
    leading?: ReactNode;
    follow(transition: Promise<unknown>): void;
  },
) {
  const { follow, ...toolbar } = props;
  const flow = useReactFlow();
  const { zoom } = useViewport();
  // Quick presses step from where the running animation is heading, not from
  // the zoom it has reached so far.
  const target = useRef<number | null>(null);
  const zoomTo = (next: number) => {
    target.current = next;
    const transition = Promise.resolve(flow.zoomTo(next, { duration: 160 }));
    follow(transition);
    void transition.then(() => {
      if (target.current === next) target.current = null;
    });
  };
  return (
    <CanvasToolbar
      {...toolbar}
      zoom={zoom}
      onZoomIn={() => zoomTo(nextZoomStep(target.current ?? zoom))}
      onZoomOut={() => zoomTo(previousZoomStep(target.current ?? zoom))}
      onZoomReset={() => zoomTo(DEFAULT_CANVAS_ZOOM)}
    />
  );
}
