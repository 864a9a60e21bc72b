// One redrawn segment: its result video beside the assets it references.
import type { Node, NodeProps } from "@xyflow/react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CanvasMedia, CanvasStage, type CanvasLayoutProps } from "../../canvas/frame";
import type { RedrawSegmentModel } from "./model/segments";

const S = "agent.desktop.skillCanvas.redrawSegmentCanvas";

type ResultNode = Node<{ segment: RedrawSegmentModel; projectPath: string }, "segmentResult">;
function SegmentResultNode({ data }: NodeProps<ResultNode>) {
  const { t } = useTranslation();
  return (
    <div
      className="flex h-[360px] w-[512px] flex-col gap-2 rounded-lg border border-border bg-card p-2"
      data-testid="redraw-segment-result"
    >
      <p className="flex items-center gap-2 text-sm font-medium">
        {data.segment.label}
        <span className="rounded bg-muted px-1.5 text-xs text-muted-foreground">{t(`${S}.result`)}</span>
      </p>
      <div className="grid min-h-0 flex-1 place-items-center overflow-hidden rounded bg-muted text-xs text-muted-foreground">
        {data.segment.result ? (
          <CanvasMedia media={data.segment.result} projectPath={data.projectPath} objectFit="contain" />
        ) : (
          t(`${S}.resultMissing`)
        )}
      </div>
    </div>
  );
}

type ReferencesNode = Node<{ segment: RedrawSegmentModel; projectPath: string }, "segmentReferences">;
function SegmentReferencesNode({ data }: NodeProps<ReferencesNode>) {
  const { t } = useTranslation();
  const list = data.segment.references;
  return (
    <div
      className="flex h-[360px] w-[768px] flex-col gap-2 rounded-lg border border-border bg-card p-2"
      data-testid="redraw-segment-references"
    >
      <p className="text-sm font-medium">
        {t(`${S}.assets`)} <span className="text-muted-foreground">{list.length}</span>
      </p>
      {list.length === 0 ? (
        <p className="text-xs text-muted-foreground">{t(`${S}.noAssets`)}</p>
      ) : (
        <ul className="grid min-h-0 flex-1 grid-cols-5 gap-2 overflow-y-auto">
          {list.map((asset) => (
            <li key={asset.id} className="flex flex-col gap-1">
              <div className="aspect-square overflow-hidden rounded bg-muted">
                <CanvasMedia media={asset.media} projectPath={data.projectPath} videoMode="poster" />
              </div>
              <span className="truncate text-[11px]">{asset.name}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const nodeTypes = { segmentResult: SegmentResultNode, segmentReferences: SegmentReferencesNode };

export function RedrawSegmentCanvas({
  segment,
  projectPath,
  scope,
  layoutExpanded,
  onLayoutExpandedChange,
}: CanvasLayoutProps & {
  segment: RedrawSegmentModel;
  projectPath: string;
  scope: string;
}) {
  const [panMode, setPanMode] = useState(true);
  const nodes = useMemo<Node[]>(
    () => [
      {
        id: `redraw-segment-flow:result:${segment.key}`,
        type: "segmentResult",
        position: { x: 0, y: 0 },
        data: { segment, projectPath },
      },
      {
        id: `redraw-segment-flow:references:${segment.key}`,
        type: "segmentReferences",
        position: { x: 600, y: 0 },
        data: { segment, projectPath },
      },
    ],
    [segment, projectPath],
  );
  return (
    <CanvasStage
      nodes={nodes}
      edges={[]}
      nodeTypes={nodeTypes}
      startBounds={{ x: 0, y: 0, width: 512, height: 360 }}
      viewportKey={`mirevak.skillCanvas.redrawSegmentViewport.v1:${scope}:${segment.key}`}
      panMode={panMode}
      onPanModeChange={setPanMode}
      onResetLayout={() => {}}
      layoutExpanded={layoutExpanded}
      onLayoutExpandedChange={onLayoutExpandedChange}
      testId="redraw-segment-canvas"
    />
  );
}
