// One target asset on the redraw asset canvas: where it came from in the
// source film, what it became, and the corrections the user can make.
import type { Node, NodeProps } from "@xyflow/react";
import { ArrowRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import { AssetSourcePanel, sourceTitleOf } from "./asset/AssetSourcePanel";
import { AssetTargetPanel } from "./asset/AssetTargetPanel";
import { K, R } from "./asset/assetParts";
import { CharacterTargetPanel } from "./asset/CharacterTargetPanel";
import type { RedrawAssetFlowNode } from "./asset/nodeData";
import type { RedrawAsset } from "./model/assetModel";

export type { RedrawAssetFlowNode, RedrawAssetNodeData } from "./asset/nodeData";

/** Where a storyboard-discovered asset was found, and when its addition was confirmed. */
function DiscoveryOrigin({ asset }: { asset: RedrawAsset }) {
  const { t, i18n } = useTranslation();
  const { storyboardDiscoveries, confirmation } = asset.assetOrigin;
  const when =
    confirmation.confirmedAt && !Number.isNaN(Date.parse(confirmation.confirmedAt))
      ? new Intl.DateTimeFormat(i18n.language, {
          year: "numeric",
          month: "2-digit",
          day: "2-digit",
          hour: "2-digit",
          minute: "2-digit",
          hour12: false,
        }).format(new Date(confirmation.confirmedAt))
      : t(`${R}.valueUnrecorded`);
  return (
    <div
      className="rounded-md border border-dashed border-border p-2 text-xs"
      aria-label={t(`${R}.storyboardOriginLabel`)}
      data-testid="redraw-origin-box"
    >
      <p className="font-medium">{t(`${R}.storyboardDiscovered`)}</p>
      <p className="text-muted-foreground">{t(`${R}.noSourceCounterpart`)}</p>
      {storyboardDiscoveries.length ? (
        storyboardDiscoveries.map((discovery, i) => (
          <p key={i} className="truncate">
            {t(`${R}.storyboardDiscoveryFile`, {
              episode: discovery.episodeId || t(`${R}.episodeUnknown`),
              path: discovery.storyboardPath,
            })}{" "}
            {discovery.sceneNumbers.length
              ? t(`${R}.storyboardDiscoveryScenes`, { scenes: discovery.sceneNumbers.join("、") })
              : null}
          </p>
        ))
      ) : (
        <p>{t(`${R}.storyboardDiscoveryUnrecorded`)}</p>
      )}
      <p className="text-muted-foreground">{t(`${R}.additionConfirmedAt`, { value: when })}</p>
    </div>
  );
}

function Occurrences({ asset }: { asset: RedrawAsset }) {
  const { t } = useTranslation();
  if (!asset.episodeIds.length && !asset.segmentIds.length) return null;
  return (
    <div className="flex flex-wrap items-center gap-1 text-[11px]">
      <span className="text-muted-foreground">{t(`${R}.occurrence`)}</span>
      {asset.episodeIds.map((id) => (
        <span key={id} className="rounded bg-muted px-1.5">
          {id}
        </span>
      ))}
      {asset.segmentIds.length ? (
        <span className="text-muted-foreground">
          {t(`${R}.segmentList`, { count: asset.segmentIds.length, segments: asset.segmentIds.join("，") })}
        </span>
      ) : null}
    </div>
  );
}

export function RedrawAssetNode({ data }: NodeProps<RedrawAssetFlowNode>) {
  const { t } = useTranslation();
  const { asset, projectPath, highlighted, note } = data;
  const discovered = asset.assetOrigin.type === "storyboard_discovery";
  const showMapping =
    !discovered &&
    (asset.kind === "characters" || Boolean(asset.source || note || asset.sourceName || asset.sourceDetail));
  const sourceTitle = sourceTitleOf(asset, note) || t(`${R}.sourceMissing`);
  const targetName = asset.targetName || asset.name;
  return (
    <article
      className={`relative flex w-[544px] flex-col gap-2 rounded-xl border bg-card p-3 text-card-foreground shadow-sm ${highlighted ? "border-primary ring-2 ring-primary/40" : "border-border"}`}
      data-testid="redraw-asset-node"
      data-asset-id={asset.id}
    >
      {showMapping ? (
        <header
          className="flex items-center gap-2 text-xs"
          aria-label={t(`${R}.mappingLabel`, { source: sourceTitle, target: targetName })}
        >
          <span className="text-muted-foreground">{t(`${R}.mappingSource`)}</span>
          <span className="truncate font-medium">{sourceTitle}</span>
          <ArrowRight className="size-3 shrink-0" />
          <span className="text-muted-foreground">{t(`${R}.mappingTarget`)}</span>
          <span className="truncate font-medium">{targetName}</span>
        </header>
      ) : null}
      {discovered ? <DiscoveryOrigin asset={asset} /> : null}
      <Occurrences asset={asset} />
      <div className="flex gap-2">
        {showMapping ? (
          <>
            <AssetSourcePanel asset={asset} note={note} projectPath={projectPath} />
            <ArrowRight className="mt-16 size-4 shrink-0 text-muted-foreground" />
          </>
        ) : null}
        {asset.kind === "characters" ? <CharacterTargetPanel {...data} /> : <AssetTargetPanel {...data} />}
      </div>
    </article>
  );
}

export type RedrawSectionFlowNode = Node<
  { title: string; total: number; shown: number; empty: boolean },
  "redrawSection"
>;

export function RedrawSectionNode({ data }: NodeProps<RedrawSectionFlowNode>) {
  const { t } = useTranslation();
  return (
    <div className="flex w-[520px] flex-col gap-1 text-foreground" data-testid="redraw-section-label">
      <p className="text-2xl font-semibold">
        {data.title} <span className="text-muted-foreground">{data.total}</span>
        {data.shown < data.total ? (
          <span className="ml-2 text-sm font-normal text-muted-foreground">
            {t(`${K}.assetCanvas.visibleCount`, { count: data.shown, total: data.total })}
          </span>
        ) : null}
      </p>
      {data.empty ? (
        <p className="text-sm text-muted-foreground">{t(`${K}.assetCanvas.emptySection`, { label: data.title })}</p>
      ) : null}
    </div>
  );
}
