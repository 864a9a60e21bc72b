// Runs one action of the drama workflow's canvas-action script; a result
// that is not ok becomes an error with the script's own messages, or with no
// message at all so that the screen shows its own text in the user's language.
import { invokeCommand } from "../../bridge";
import { isPlainObject } from "../../canvas/tolerantJson";

export interface CanvasActionResult {
  ok: boolean;
  assetPaths?: string[];
  errors?: string[];
  [key: string]: unknown;
}

export async function runDramaCanvasAction(
  projectId: string,
  action: string,
  payload: Record<string, unknown>,
): Promise<CanvasActionResult> {
  const result = await invokeCommand("project_run_drama_canvas_action", {
    projectId,
    action,
    payload: payload as never,
  });
  const record = (isPlainObject(result) ? result : { ok: false }) as CanvasActionResult;
  if (!record.ok) {
    const errors = Array.isArray(record.errors) ? record.errors.filter((e) => typeof e === "string") : [];
    throw new Error(errors.join("\n"));
  }
  return record;
}
