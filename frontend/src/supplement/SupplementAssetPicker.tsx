// The pickup-shot dialog's picker of project assets: all five kinds, found
// by name, detail or path; those already referenced are marked and disabled.
import { X } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeAsset } from "../canvas/media";

const NS = "agent.desktop.skillCanvas.episodeCanvas";

/** What tells two references apart: their file, else their id. */
export const keyOf = (asset: EpisodeAsset) => (asset.media?.path || asset.path || asset.id).toLowerCase();
export const unique = (assets: readonly EpisodeAsset[]) => {
  const seen = new Set<string>();
  return assets.filter((asset) => !seen.has(keyOf(asset)) && Boolean(seen.add(keyOf(asset))));
};

export function ProjectAssetPicker({
  assets,
  referenced,
  onClose,
  onAdd,
}: {
  assets: readonly EpisodeAsset[];
  referenced: ReadonlySet<string>;
  onClose(): void;
  onAdd(assets: EpisodeAsset[]): void;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [marked, setMarked] = useState<Set<string>>(new Set());
  const list = useMemo(() => unique(assets), [assets]);
  const needle = query.trim().toLowerCase();
  const shown = list.filter((asset) =>
    [asset.name, asset.detail, asset.media?.path ?? asset.path ?? ""].join(" ").toLowerCase().includes(needle),
  );
  return (
    <div
      className="absolute inset-0 z-10 flex flex-col rounded-lg bg-background"
      role="dialog"
      aria-label={t(`${NS}.supplementProjectAssetPicker`)}
      data-testid="supplement-asset-picker"
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.stopPropagation();
          onClose();
        }
      }}
    >
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <span className="flex-1 font-semibold">{t(`${NS}.supplementProjectAssetPicker`)}</span>
        <button
          type="button"
          className="rounded-md p-1 hover:bg-accent"
          aria-label={t(`${NS}.supplementCloseProjectAssetPicker`)}
          onClick={onClose}
        >
          <X className="size-4" />
        </button>
      </header>
      <input
        className="mx-4 mt-3 rounded-md border border-border bg-background px-2 py-1 text-sm"
        placeholder={t(`${NS}.searchProjectAsset`)}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <ul className="min-h-0 flex-1 overflow-y-auto px-4 py-2">
        {shown.map((asset) => {
          const key = keyOf(asset);
          const already = referenced.has(key);
          return (
            <li key={key}>
              <label className="flex items-center gap-2 py-1 text-sm">
                <input
                  type="checkbox"
                  disabled={already}
                  checked={already || marked.has(key)}
                  onChange={() =>
                    setMarked((current) => {
                      const next = new Set(current);
                      if (!next.delete(key)) next.add(key);
                      return next;
                    })
                  }
                />
                <span className="truncate">{asset.name}</span>
                <span className="truncate text-xs text-muted-foreground">{asset.media?.path ?? asset.path}</span>
              </label>
            </li>
          );
        })}
      </ul>
      <footer className="flex justify-end border-t border-border px-4 py-3">
        <button
          type="button"
          className="rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground disabled:opacity-50"
          disabled={marked.size === 0}
          onClick={() => onAdd(list.filter((asset) => marked.has(keyOf(asset))))}
        >
          {t(`${NS}.supplementAddSelected`, { count: marked.size })}
        </button>
      </footer>
    </div>
  );
}
