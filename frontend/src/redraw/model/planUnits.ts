// Where a grouping plan or a prompt draft keeps its units (the groups of an
// episode), read the same way by the production board and the episode canvas
// so that both count the same groups.

/** The members holding a plan's unit list, in the order they are looked for. */
export const PLAN_UNIT_LISTS = [
  "groups",
  "units",
  "generationUnits",
  "generation_units",
  "prompt_units",
  "promptDrafts",
  "prompt_drafts",
  "drafts",
  "prompts",
];

/** The members naming a unit, in the order they are looked for. */
export const PLAN_UNIT_KEYS = [
  "unitId",
  "unit_id",
  "generationUnitId",
  "generation_unit_id",
  "group_id",
  "groupId",
  "id",
  "key",
  "name",
];

/** The unit list of a plan document: itself when a list, else its first member holding one. */
export function planUnitList(document: unknown): unknown[] | null {
  if (Array.isArray(document)) return document;
  if (typeof document !== "object" || document === null) return null;
  const record = document as Record<string, unknown>;
  for (const key of PLAN_UNIT_LISTS) if (Array.isArray(record[key])) return record[key] as unknown[];
  return null;
}
