// Runs a redraw canvas action through the project's workflow script.
import { useCallback } from "react";
import { invokeCommand } from "../../bridge";
import type { RedrawCanvasActionRequest } from "./model/canvasActions";

export interface RedrawActionResult {
  ok: boolean;
  errors?: string[];
  assetPaths?: string[];
  completedAt?: string;
  scannedFiles?: number;
  updatedFiles?: number;
}

export type RunRedrawAction = (request: RedrawCanvasActionRequest) => Promise<RedrawActionResult>;

export function useRedrawAction(projectId: string, onDone: () => void): RunRedrawAction {
  return useCallback(
    async ({ action, payload }) => {
      const result = (await invokeCommand("project_run_redraw_canvas_action", {
        projectId,
        action,
        payload: payload as never,
      })) as unknown as RedrawActionResult;
      onDone();
      return result ?? { ok: false };
    },
    [projectId, onDone],
  );
}
