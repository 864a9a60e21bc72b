// Pickup ("supplement") shot files, shared by the episode canvases of both
// workflows.
import { fileNameOf } from "./names";

const PICKUP_NAME = /^GROUP0*(\d+)(?:_补镜头|-pickup-shot|-pickup-)0*(\d{1,4})\.[a-z0-9]+$/i;

/** The group number and sequence of a pickup-shot file (GROUP05_补镜头03.mp4 is group 5, sequence 3). */
export function pickupShotNameOf(path: string): { groupNumber: number; sequence: number } | null {
  const match = PICKUP_NAME.exec(fileNameOf(path));
  if (!match) return null;
  const groupNumber = Number(match[1]);
  return groupNumber > 0 ? { groupNumber, sequence: Number(match[2]) } : null;
}
