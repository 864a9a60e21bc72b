import { invokeUntyped } from "./commands";
import { redactForLog } from "./redact";

export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";

export const DEFAULT_LOG_TARGET = "frontend";
export const MAX_LOG_PAYLOAD_CHARS = 50_000;
export const TRUNCATED_MARK = "...[TRUNCATED]";

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
type LogOperation = (message: string, payload?: unknown, target?: string) => Promise<void>;

export type FrontendLogger = Record<LogLevel, LogOperation>;

/** The message, then the redacted payload as JSON (cut at 50,000 characters). */
export function formatLogMessage(message: string, payload?: unknown): string {
  if (payload === undefined) return message;
  try {
    let json = JSON.stringify(redactForLog(payload)) ?? String(payload);
    if (json.length > MAX_LOG_PAYLOAD_CHARS) {
      json = json.slice(0, MAX_LOG_PAYLOAD_CHARS) + TRUNCATED_MARK;
    }
    return `${message} ${json}`;
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    return `${message} [payload stringify failed: ${reason}]`;
  }
}

/** A logger that writes into the native application log; it never fails its caller. */
export function createFrontendLogger(invoke: Invoke): FrontendLogger {
  const write =
    (level: LogLevel): LogOperation =>
    async (message, payload, target) => {
      const logTarget = target || DEFAULT_LOG_TARGET;
      try {
        await invoke("app_log", { level, message: formatLogMessage(message, payload), target: logTarget });
      } catch (failure) {
        const line = `[${logTarget}] ${message}`;
        if (level === "error") console.error(line, payload, failure);
        else console.log(line, payload, failure);
      }
    };
  return {
    trace: write("trace"),
    debug: write("debug"),
    info: write("info"),
    warn: write("warn"),
    error: write("error"),
  };
}

export const frontendLogger = createFrontendLogger(invokeUntyped);
