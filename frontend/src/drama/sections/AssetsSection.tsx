import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { fileNameOf } from "../../shared/lib/projectPath";
import type { Translate } from "../../shared/lib/textKeys";
import type { AssetKind } from "../assetDefinitions";
import type { AssetDesignFile, AssetMediaCategory } from "../panel/panelModel";
import { Collapsible } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k, type DramaWorkspaceTextName } from "../../locales";
import { Tooltip } from "../../shared/ui/Tooltip";

const kindLabel: Record<AssetKind | "wardrobe", DramaWorkspaceTextName> = {
  character: "assetKindCharacter",
  scene: "assetKindScene",
  prop: "assetKindProp",
  wardrobe: "assetKindWardrobe",
};
const designLabel: Record<AssetDesignFile["kind"], DramaWorkspaceTextName> = {
  character: "assetDefinitionCharacter",
  scene: "assetDefinitionScene",
  prop: "assetDefinitionProp",
  ignored: "assetDefinitionIgnored",
  wardrobe: "identifiedWardrobes",
};
const mediaLabel: Partial<Record<string, DramaWorkspaceTextName>> = {
  image: "assetImageShort",
  main: "assetImageMain",
  turnaround: "assetImageTurnaround",
  video: "assetVideoReference",
  wardrobe: "wardrobeImage",
};

type MissingItem = AssetMediaCategory["missing"][number];
/** One line of what is missing: its text, and the same text cut around the assets it names. */
export interface MissingLine {
  text: string;
  pieces: (string | MissingItem)[];
}

// Stands in for each name while the sentence is translated, so the names can become links.
const NAME_MARK = "\u2063";

/** Lines of what is missing: assets lacking the same things are named together. */
export function missingLines(category: AssetMediaCategory, t: Translate): MissingLine[] {
  const groups = new Map<string, MissingItem[]>();
  for (const item of category.missing) {
    const labels = item.labels
      .map((l) => t(k(mediaLabel[l] ?? "assetImageGeneric")))
      .join(t(k("assetMediaMissingSummaryLabelSeparator")));
    groups.set(labels, [...(groups.get(labels) ?? []), item]);
  }
  return [...groups].map(([labels, items]) => {
    const sentence = (names: string[]) =>
      names.length === 1
        ? t(k("assetMediaMissingSummaryItem"), { name: names[0], labels })
        : t(k("assetMediaMissingSummaryGroupedItem"), {
            names: names.join(t(k("assetMediaMissingSummaryNameSeparator"))),
            label: t(k(kindLabel[category.kind])),
            labels,
          });
    const texts = sentence(items.map(() => NAME_MARK)).split(NAME_MARK);
    const pieces = texts.flatMap((text, i) => (i < items.length ? [text, items[i]] : [text])).filter((p) => p !== "");
    return { text: sentence(items.map((item) => item.name)), pieces };
  });
}

export function AssetsSection({ ctx, narratorVoice }: { ctx: SectionContext; narratorVoice: ReactNode }) {
  const { t } = useTranslation();
  const { assetMedia } = ctx.panel;
  const { designFiles } = ctx.panel;
  const totalMedia = assetMedia.reduce((sum, c) => sum + c.total, 0);
  const missingAny = assetMedia.some((c) => c.missing.length > 0);
  return (
    <>
      <Collapsible
        testId="drama-asset-design-files"
        emphasised={designFiles.length > 0}
        disabled={designFiles.length === 0}
        toggleLabel={{ expand: t(k("expandAssetDefinitionList")), collapse: t(k("collapseAssetDefinitionList")) }}
        summary={
          designFiles.length ? (
            <>
              {t(k("assetDesign"))}{" "}
              <span className="text-muted-foreground">{t(k("assetDesignCount"), { count: designFiles.length })}</span>
            </>
          ) : (
            t(k("assetDesignEmpty"))
          )
        }
      >
        <div className="flex flex-col gap-1">
          {designFiles.map((file) => (
            <button
              key={file.path}
              type="button"
              onClick={() => ctx.onOpenWorkspacePath(file.path)}
              className="flex min-w-0 flex-col rounded px-1.5 py-1 text-left hover:bg-accent"
            >
              <span className="truncate">{fileNameOf(file.path)}</span>
              <span className="agent-text-meta truncate text-muted-foreground">
                {t(k("assetDesignFileSummary"), { label: t(k(designLabel[file.kind])), count: file.count })} ·{" "}
                {file.path}
              </span>
            </button>
          ))}
        </div>
      </Collapsible>
      {narratorVoice}
      <Collapsible
        testId="drama-asset-media-summary"
        alert={missingAny}
        disabled={totalMedia === 0}
        toggleLabel={t(k("toggleAssetMediaSummary"))}
        summary={
          <>
            {t(k("assetMedia"))}{" "}
            <span className="text-muted-foreground">{t(k("assetMediaCount"), { count: totalMedia })}</span>
          </>
        }
        trailing={
          ctx.onOpenAssetsCanvas ? (
            <button
              type="button"
              onClick={ctx.onOpenAssetsCanvas}
              className="rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent"
            >
              {t(k("viewAssetCanvas"))}
            </button>
          ) : null
        }
      >
        <ul className="flex flex-col gap-0.5" data-testid="drama-asset-media-missing-summary">
          {assetMedia
            .flatMap((c) => missingLines(c, t))
            .map((line) => (
              <li key={line.text} className="agent-text-meta text-muted-foreground">
                {line.pieces.map((piece, i) =>
                  typeof piece === "string" || !ctx.onOpenCanvasAsset ? (
                    <span key={i}>{typeof piece === "string" ? piece : piece.name}</span>
                  ) : (
                    <Tooltip key={i} label={t(k("viewAssetCanvas"))}>
                      <button
                        type="button"
                        data-testid="drama-asset-canvas-link"
                        onClick={() => ctx.onOpenCanvasAsset?.(piece.target)}
                        className="text-primary underline-offset-2 hover:underline"
                      >
                        {piece.name}
                      </button>
                    </Tooltip>
                  ),
                )}
              </li>
            ))}
        </ul>
        <div className="mt-1 grid grid-cols-4 gap-1" data-testid="drama-asset-media-progress">
          {assetMedia.map((c) => (
            <Tooltip
              key={c.kind}
              label={t(k("assetMediaGenerationProgress"), {
                label: t(k(kindLabel[c.kind])),
                generated: c.generated,
                total: c.total,
              })}
            >
              <div className="rounded bg-muted px-1.5 py-1 text-center text-xs">
                <div className="truncate">{t(k(kindLabel[c.kind]))}</div>
                <div className="tabular-nums">
                  {c.generated}/{c.total}
                </div>
              </div>
            </Tooltip>
          ))}
        </div>
      </Collapsible>
    </>
  );
}
