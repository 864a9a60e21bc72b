// Pickup ("supplement") shot files and the shot ranges they are made for,
// shared by the episode canvases of both workflows.
import { fileNameOf } from "./names";

const PICKUP_NAME = /^GROUP0*(\d+)(?:_补镜头|-pickup-shot|-pickup-)0*(\d{1,4})\.[a-z0-9]+$/i;

/** The group number and sequence of a pickup-shot file (GROUP05_补镜头03.mp4 is group 5, sequence 3). */
export function pickupShotNameOf(path: string): { groupNumber: number; sequence: number } | null {
  const match = PICKUP_NAME.exec(fileNameOf(path));
  if (!match) return null;
  const groupNumber = Number(match[1]);
  return groupNumber > 0 ? { groupNumber, sequence: Number(match[2]) } : null;
}

/** A selection of shots by id, kept in group order. */
export function toggleShot(order: readonly string[], selected: readonly string[], id: string): string[] {
  const on = !selected.includes(id);
  return order.filter((shot) => (shot === id ? on : selected.includes(shot)));
}

/** The selection that survives new shots: the ones still there, else the first shot. */
export function keptShotSelection(order: readonly string[], selected: readonly string[]): string[] {
  const kept = order.filter((id) => selected.includes(id));
  return kept.length > 0 ? kept : order.slice(0, 1);
}

/** Whether the selected shots are one run of neighbours in the group. */
export function isContiguousSelection(order: readonly string[], selected: readonly string[]): boolean {
  const positions = selected.map((id) => order.indexOf(id)).sort((a, b) => a - b);
  return positions.every((p, i) => p >= 0 && (i === 0 || p === positions[i - 1] + 1));
}

/** The seconds a selection lasts as the picker shows it: every shot counts at least one second. */
export const selectionSeconds = (durations: readonly (number | null)[]) =>
  durations.reduce<number>((sum, d) => sum + Math.max(1, d ?? 0), 0);
