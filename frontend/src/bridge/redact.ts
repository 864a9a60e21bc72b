export const REDACTED = "[REDACTED]";

const SENSITIVE_KEY = /authorization|token|password|secret|credential/i;

export function isSensitiveKey(key: string): boolean {
  return SENSITIVE_KEY.test(key);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function redact(value: unknown, path: Set<object>): unknown {
  if (Array.isArray(value) || isPlainObject(value)) {
    // A cycle is left as it is, so that serialising it fails with its own reason
    // instead of recursing without end.
    if (path.has(value)) return value;
    path.add(value);
    try {
      if (Array.isArray(value)) return value.map((item) => redact(item, path));
      const out: Record<string, unknown> = {};
      for (const [key, member] of Object.entries(value)) {
        out[key] = isSensitiveKey(key) ? REDACTED : redact(member, path);
      }
      return out;
    } finally {
      path.delete(value);
    }
  }
  return value;
}

/** A copy of a log payload with every secret-looking member replaced, at any depth. */
export function redactForLog(value: unknown): unknown {
  return redact(value, new Set());
}

/** An error as a plain, redacted object (name, message, stack, cause, own members). */
export function serializeErrorForLog(value: unknown): unknown {
  if (!(value instanceof Error)) return redactForLog(value);
  const out: Record<string, unknown> = { name: value.name, message: value.message };
  if (value.stack !== undefined) out.stack = value.stack;
  if (value.cause !== undefined) out.cause = serializeErrorForLog(value.cause);
  for (const [key, member] of Object.entries(value)) {
    if (key in out) continue;
    out[key] = isSensitiveKey(key) ? REDACTED : redactForLog(member);
  }
  return out;
}
