export const MAX_REASON_CHARS = 500;

function reasonOf(failure: unknown): string {
  if (failure instanceof Error) return [failure.name, failure.message].filter((part) => part).join(": ");
  if (typeof failure === "string") return failure;
  if (failure === null || typeof failure !== "object") return String(failure);
  const record = failure as Record<string, unknown>;
  for (const key of ["message", "error", "reason", "details"]) {
    const value = record[key];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  try {
    return JSON.stringify(failure) ?? "";
  } catch {
    return String(failure);
  }
}

/** The text a failed install shows: never empty, at most 500 characters and "...". */
export function updateFailureReason(failure: unknown, noDetail: string): string {
  const reason = reasonOf(failure);
  if (reason === "") return noDetail;
  return reason.length > MAX_REASON_CHARS ? `${reason.slice(0, MAX_REASON_CHARS)}...` : reason;
}
