// What the production board remembers per project across restarts: which
// episode is selected and open, and where the panel was scrolled.
import { readStored, writeStored } from "../../shared/lib/storage";

export interface RedrawWorkspaceViewState {
  episodeStateInitialized: boolean;
  expandedEpisodeNumbers?: number[];
  scrollTop: number;
  selectedEpisodeNumber: number | null;
  version: 1;
}

const keyOf = (projectId: string, projectPath: string) =>
  `mirevak.redrawWorkspace.viewState.v1:${projectId || projectPath}`;

const isPositiveWhole = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value > 0;

/** The stored state, with each member of the wrong kind at its default; unreadable JSON is none. */
export function readRedrawViewState(projectId: string, projectPath: string): RedrawWorkspaceViewState | null {
  const text = readStored(keyOf(projectId, projectPath));
  if (text === null) return null;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return null;
  const value = stored as Record<string, unknown>;
  const expanded = Array.isArray(value.expandedEpisodeNumbers)
    ? [...new Set(value.expandedEpisodeNumbers.filter(isPositiveWhole))]
    : undefined;
  return {
    episodeStateInitialized: value.episodeStateInitialized === true,
    ...(expanded ? { expandedEpisodeNumbers: expanded } : {}),
    scrollTop: typeof value.scrollTop === "number" && value.scrollTop >= 0 ? value.scrollTop : 0,
    selectedEpisodeNumber: isPositiveWhole(value.selectedEpisodeNumber) ? value.selectedEpisodeNumber : null,
    version: 1,
  };
}

/** Merges `change` into the stored state. */
export function writeRedrawViewState(
  projectId: string,
  projectPath: string,
  change: Partial<Omit<RedrawWorkspaceViewState, "version">>,
): void {
  const current = readRedrawViewState(projectId, projectPath);
  writeStored(keyOf(projectId, projectPath), JSON.stringify({ ...current, ...change, version: 1 }));
}
