import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CanvasMedia, matchesQuery } from "../../canvas/frame";
import type { EpisodeAsset, WorkspaceEntry } from "../../canvas/media";
import type { TextName } from "../../shared/lib/textKeys";
import { OverlayPanel } from "../../shared/ui/OverlayPanel";
import { projectAssetOptions, type ProjectAssetKind } from "../projectAssets";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas.episodeCanvas";

export const PROJECT_ASSET_KINDS: readonly {
  kind: ProjectAssetKind;
  menuKey: TextName<typeof K>;
}[] = [
  { kind: "character", menuKey: "addProjectCharacter" },
  { kind: "scene", menuKey: "addProjectScene" },
  { kind: "prop", menuKey: "addProjectProp" },
  { kind: "wardrobe", menuKey: "addProjectWardrobe" },
  { kind: "audio", menuKey: "addProjectAudio" },
];

/** A dialog over the canvas listing the project's files of one kind as cards to add to the canvas. */
export function ProjectAssetPicker({
  kind,
  entries,
  projectPath,
  onChoose,
  onClose,
}: {
  kind: ProjectAssetKind;
  entries: readonly WorkspaceEntry[];
  projectPath: string;
  onChoose(asset: EpisodeAsset): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const options = useMemo(() => projectAssetOptions(kind, entries), [kind, entries]);
  const listed = options.filter((asset) => matchesQuery(query, [asset.name, asset.detail, asset.path ?? ""]));
  const kindLabel = t(`${K}.assetKinds.${kind}`);
  return (
    <OverlayPanel
      title={t(`${K}.projectPickerTitle`, { kind: kindLabel })}
      label={t(`${K}.projectPicker`)}
      closeLabel={t(`${K}.closeProjectPicker`)}
      testId="episode-project-picker"
      onClose={onClose}
    >
      <input
        type="search"
        autoFocus
        className="m-3 mb-2 h-8 rounded-md border border-border bg-background px-2 text-sm"
        placeholder={t(`${K}.searchProjectAsset`)}
        aria-label={t(`${K}.searchProjectAsset`)}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {listed.length === 0 ? (
        <p className="px-3 pb-4 text-sm text-muted-foreground">{t(`${K}.noProjectAssets`, { kind: kindLabel })}</p>
      ) : (
        <ul className="grid min-h-0 grid-cols-[repeat(auto-fill,minmax(9rem,1fr))] gap-2 overflow-y-auto px-3 pb-3">
          {listed.map((asset) => (
            <li key={asset.id}>
              <Tooltip label={asset.path}>
                <button
                  type="button"
                  className="flex w-full flex-col overflow-hidden rounded-md border border-border text-left hover:border-primary"
                  onClick={() => onChoose(asset)}
                  data-testid="episode-project-picker-option"
                >
                  <span className="block h-20 w-full">
                    <CanvasMedia
                      media={asset.media}
                      projectPath={projectPath}
                      videoMode="thumbnail"
                      audioMode="summary"
                    />
                  </span>
                  <span className="truncate px-2 pt-1 text-xs font-medium">{asset.name}</span>
                  <span className="truncate px-2 pb-1 text-[11px] text-muted-foreground">{asset.detail}</span>
                </button>
              </Tooltip>
            </li>
          ))}
        </ul>
      )}
    </OverlayPanel>
  );
}
