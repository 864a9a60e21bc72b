// The target side of a scene, prop or wardrobe: what it became, and the
// upload that replaces its picture.
import { Upload } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { isImagePath, type CanvasMediaRef } from "../../../canvas/media";
import { Spinner } from "../../../shared/ui/Spinner";
import { replaceAssetImageAction } from "../model/canvasActions";
import type { RedrawAssetNodeData } from "./nodeData";
import { IMAGE_FILE_TYPES } from "../../../canvas/media";
import { BUTTON, K, Media, pick, R, replaced, usePanelAction } from "./assetParts";

const SINGULAR = { characters: "character", scenes: "scene", props: "prop", wardrobes: "wardrobe" } as const;

export function AssetTargetPanel({ asset, projectPath, runAction, onOpenInspector }: RedrawAssetNodeData) {
  const { t } = useTranslation();
  const action = usePanelAction(runAction);
  const [shown, setShown] = useState<{ key: string; media: CanvasMediaRef } | null>(null);
  const key = `${asset.id}|${asset.target?.path ?? ""}`;
  const kind = t(`${K}.episodeCanvas.assetKinds.${SINGULAR[asset.kind]}`);
  const upload = async () => {
    const path = await pick(t(`${R}.pickAssetImage`, { kind }), IMAGE_FILE_TYPES);
    if (!path) return;
    if (!isImagePath(path)) return action.setError(t(`${R}.unsupportedImageFormat`));
    const result = await action.run(replaceAssetImageAction(asset, path));
    if (result) setShown({ key, media: replaced(path, result, "image") });
  };
  const media = shown?.key === key ? shown.media : asset.target;
  return (
    <section className="flex min-w-0 flex-1 flex-col gap-1.5" data-testid="redraw-target-panel">
      <p className="text-[11px] text-muted-foreground">{t(`${R}.targetAssetKind`, { kind })}</p>
      <p className="truncate font-medium">{asset.targetName || asset.name}</p>
      {asset.targetDetail ? <p className="line-clamp-2 text-xs text-muted-foreground">{asset.targetDetail}</p> : null}
      <Media
        media={media}
        projectPath={projectPath}
        label={media?.name ?? ""}
        onOpen={onOpenInspector && (() => onOpenInspector(asset, "target", media))}
      />
      <button type="button" className={BUTTON} disabled={action.running} onClick={() => void upload()}>
        {action.running ? <Spinner className="size-3" /> : <Upload className="size-3" />}
        {t(`${R}.uploadAssetImage`, { kind })}
      </button>
      {action.error ? <p className="text-xs text-destructive">{action.error}</p> : null}
    </section>
  );
}
