// The source side of an asset: its picture from the source film, the name
// and note it carries there, and when it appears.
import { useTranslation } from "react-i18next";
import type { RedrawAsset } from "../model/assetModel";
import type { RedrawSourceNote } from "../model/sourceNotes";
import { Media, R } from "./assetParts";

/** The asset's name in the source film: its own, else the evidence's title. */
export function sourceTitleOf(asset: RedrawAsset, note: RedrawSourceNote | null): string {
  return asset.sourceName || note?.title || "";
}

export function AssetSourcePanel({
  asset,
  note,
  projectPath,
}: {
  asset: RedrawAsset;
  note: RedrawSourceNote | null;
  projectPath: string;
}) {
  const { t, i18n } = useTranslation();
  const title = sourceTitleOf(asset, note) || t(`${R}.sourceMissing`);
  const detail = asset.sourceDetail || note?.detail || "";
  const timestamps = note?.timestamps ?? [];
  const isCharacter = asset.kind === "characters";
  return (
    <section className="flex w-44 shrink-0 flex-col gap-1" data-testid="redraw-source-panel">
      {isCharacter ? <p className="text-[11px] text-muted-foreground">{t(`${R}.originalRole`)}</p> : null}
      {isCharacter || asset.source ? (
        <Media media={asset.source} projectPath={projectPath} label={t(`${R}.source`)} />
      ) : null}
      <p className="truncate text-xs font-medium" data-testid="redraw-source-title">
        {title}
      </p>
      {detail ? (
        <p className="line-clamp-3 text-[11px] text-muted-foreground" data-testid="redraw-source-note">
          {detail}
        </p>
      ) : null}
      {timestamps.length ? (
        <p className="text-[11px] text-muted-foreground" data-testid="redraw-source-timestamps">
          {t(`${R}.sourceTimestamps`, { timestamps: timestamps.join(i18n.language.startsWith("zh") ? "、" : ", ") })}
        </p>
      ) : null}
    </section>
  );
}
