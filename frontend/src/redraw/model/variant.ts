// Older redraw projects use another folder layout; each layout hides the
// other's top-level folders from the file views.
import type { WorkspaceEntry } from "../../bridge/records";
import { normalizeProjectPath } from "../../shared/lib/projectPath";

import {
  CANONICAL_REDRAW_ROOTS,
  LEGACY_REDRAW_ROOTS,
  type RedrawWorkflowVariant,
} from "../../shared/lib/redrawVariant";

export { redrawWorkflowVariant, type RedrawWorkflowVariant } from "../../shared/lib/redrawVariant";

const canonicalRoots = new Set(CANONICAL_REDRAW_ROOTS);
const legacyRoots = new Set(LEGACY_REDRAW_ROOTS);

export function filterEntriesForVariant(
  entries: WorkspaceEntry[],
  variant: RedrawWorkflowVariant | null,
): WorkspaceEntry[] {
  if (!variant) return entries;
  const hidden = variant === "legacy" ? canonicalRoots : legacyRoots;
  return entries.filter((entry) => !hidden.has(normalizeProjectPath(entry.path).split("/")[0]));
}
