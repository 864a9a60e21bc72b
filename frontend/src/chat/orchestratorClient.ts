// Requests to the local task orchestrator that ran older conversations' tasks.

import { parseSseBlocks } from "./orchestratorItems";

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

const RETRY_DELAYS_MS = [250, 500, 1000];

function retryable(error: unknown): boolean {
  if (!(error instanceof OrchestratorHttpError)) return true; // no answer at all
  return [408, 425, 429].includes(error.status) || error.status >= 500;
}

/** A read retried up to three times after 250, 500 and 1,000 ms when the failure may pass. */
export async function withReadRetries<T>(
  read: () => Promise<T>,
  sleep = (ms: number) => new Promise((r) => setTimeout(r, ms)),
) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await read();
    } catch (error) {
      if (attempt >= RETRY_DELAYS_MS.length || !retryable(error)) throw error;
      await sleep(RETRY_DELAYS_MS[attempt]);
    }
  }
}

const taskPath = (taskId: string) => `/tasks/${encodeURIComponent(taskId)}`;

/** Reads the task's item stream from `since`, handing each item over as it arrives. */
export async function streamTaskItems(
  base: string,
  taskId: string,
  since: number,
  onItem: (item: unknown) => Promise<boolean | void>,
  fetcher: typeof fetch = fetch,
): Promise<void> {
  const response = await withReadRetries(() =>
    request(base, "GET", `${taskPath(taskId)}/items/stream?since=${since}`, undefined, fetcher),
  );
  const reader = response.body?.getReader();
  if (!reader) return;
  const decoder = new TextDecoder();
  let buffer = "";
  for (;;) {
    const { value, done } = await reader.read();
    buffer += decoder.decode(value ?? new Uint8Array(), { stream: !done });
    // A final block without its blank line still counts at the end.
    const { items, rest } = parseSseBlocks(done ? `${buffer}\n\n` : buffer);
    buffer = rest;
    for (const item of items) {
      if ((await onItem(item)) === false) {
        await reader.cancel().catch(() => undefined);
        return;
      }
    }
    if (done) return;
  }
}

export async function listTaskItems(base: string, taskId: string, since: number, fetcher: typeof fetch = fetch) {
  const response = await withReadRetries(() =>
    request(base, "GET", `${taskPath(taskId)}/items?since=${since}`, undefined, fetcher),
  );
  const body = (await response.json()) as { items?: unknown };
  return Array.isArray(body.items) ? body.items : [];
}

export async function replyToTask(base: string, taskId: string, text: string, fetcher: typeof fetch = fetch) {
  await request(base, "POST", `${taskPath(taskId)}/reply`, { text }, fetcher);
}

export async function resolveTaskApproval(
  base: string,
  taskId: string,
  approvalId: string,
  approved: boolean,
  fetcher: typeof fetch = fetch,
) {
  await request(base, "POST", `${taskPath(taskId)}/approvals/${encodeURIComponent(approvalId)}`, { approved }, fetcher);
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
