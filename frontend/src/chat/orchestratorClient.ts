// Requests to the local task orchestrator that ran older conversations' tasks.

export const DEFAULT_ORCHESTRATOR_URL = "http://127.0.0.1:18787";

export class OrchestratorHttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly body: unknown,
  ) {
    super(message);
    this.name = "OrchestratorHttpError";
  }
}

export function orchestratorBase(setting: string | null | undefined): string {
  const trimmed = (setting ?? "").trim().replace(/\/+$/, "");
  return trimmed || DEFAULT_ORCHESTRATOR_URL;
}

async function request(base: string, method: string, path: string, body?: unknown, fetcher: typeof fetch = fetch) {
  const response = await fetcher(`${base}${path}`, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) {
    const isJson = (response.headers.get("content-type") ?? "").includes("json");
    const data: unknown = await (isJson ? response.json() : response.text()).catch(() => null);
    const message =
      typeof data === "object" && data !== null && typeof (data as { error?: unknown }).error === "string"
        ? (data as { error: string }).error
        : `HTTP ${response.status}`;
    throw new OrchestratorHttpError(response.status, message, data);
  }
  return response;
}

/** Cancels an older task; an answer that the task is gone or settled (404, 409) counts as cancelled. */
export async function cancelOrchestratorTask(
  base: string,
  taskId: string,
  fetcher: typeof fetch = fetch,
): Promise<void> {
  try {
    await request(base, "POST", `/tasks/${encodeURIComponent(taskId)}/cancel`, undefined, fetcher);
  } catch (error) {
    if (error instanceof OrchestratorHttpError && (error.status === 404 || error.status === 409)) {
      console.info("[useTaskStream] Treating stale task as cancelled", taskId);
      return;
    }
    throw error;
  }
}

export const FINISHED_TASK_STATUSES = new Set(["succeeded", "failed", "cancelled"]);

/** Whether a stored task is an older orchestrator task that still runs. */
export function isRunningOlderTask(state: { taskId?: string; status?: string } | null | undefined): boolean {
  if (!state?.taskId || state.taskId.startsWith("codex-turn-")) return false;
  return !FINISHED_TASK_STATUSES.has(state.status ?? "");
}
