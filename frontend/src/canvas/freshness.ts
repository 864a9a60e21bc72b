// Which reference assets came after a group's video prompt was written: the
// episode canvases set them apart so the user sees what the prompt does not
// know about yet.
const timeOf = (text: string | null | undefined) => (text ? Date.parse(text) : NaN);

export interface PromptTimedGroup {
  prompt: string;
  /** When the group's prompt was written, in milliseconds, when its file says so. */
  promptUpdatedAt?: number | null;
  video?: { modifiedAt?: string | null } | null;
}

/**
 * A group's prompt time: its own time when recorded, else the earlier of the
 * prompt file's and the group video's times. A group without a prompt has none.
 */
export function promptTimeOf(group: PromptTimedGroup, promptFileModifiedAt: string | null | undefined): number {
  if (!group.prompt) return NaN;
  if (group.promptUpdatedAt != null && Number.isFinite(group.promptUpdatedAt)) return group.promptUpdatedAt;
  const known = [timeOf(promptFileModifiedAt), timeOf(group.video?.modifiedAt)].filter(Number.isFinite);
  return known.length ? Math.min(...known) : NaN;
}

/** True when the media changed after the prompt of one of the groups that count. */
export function isNewerThanPrompts(
  mediaModifiedAt: string | null | undefined,
  groups: readonly PromptTimedGroup[],
  promptFileModifiedAt: string | null | undefined,
): boolean {
  const mediaTime = timeOf(mediaModifiedAt);
  if (!Number.isFinite(mediaTime)) return false;
  return groups.some((group) => {
    const promptTime = promptTimeOf(group, promptFileModifiedAt);
    return Number.isFinite(promptTime) && mediaTime > promptTime;
  });
}
