import { useTranslation } from "react-i18next";
import { VisibilityPicker } from "./VisibilityPicker";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** What the navigator reads of a group, whichever workflow built it. */
export interface NavigatorGroup {
  id: string;
  groupLabel: string;
  groupKey: string;
  prompt: string;
}

/** The toolbar's GROUP navigator: which groups an episode canvas shows, found by label, key or prompt. */
export function GroupNavigator<G extends NavigatorGroup>({
  groups,
  referenceCount,
  visible,
  onChange,
  open,
  onOpenChange,
  activeId,
}: {
  groups: readonly G[];
  referenceCount(group: G): number;
  visible: readonly string[];
  onChange(ids: string[]): void;
  open: boolean;
  onOpenChange(open: boolean): void;
  activeId: string | null;
}) {
  const { t } = useTranslation();
  return (
    <VisibilityPicker
      label="GROUP"
      items={groups.map((g) => ({
        id: g.id,
        label: g.groupLabel,
        meta: `${t(`${K}.referencedAssets`)} ${referenceCount(g)}`,
        searchText: `${g.groupKey}\n${g.prompt}`,
      }))}
      visible={visible}
      onChange={onChange}
      open={open}
      onOpenChange={onOpenChange}
      activeId={activeId}
      search={{ label: t(`${K}.searchGroups`, { label: "GROUP" }), empty: t(`${K}.noGroupMatches`) }}
      testId="episode-group-navigator-button"
      menuTestId="episode-group-navigator-menu"
    />
  );
}
