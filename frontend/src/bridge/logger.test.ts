import { describe, expect, it, vi } from "vitest";
import { createFrontendLogger, formatLogMessage, TRUNCATED_MARK } from "./logger";
import { REDACTED, redactForLog, serializeErrorForLog } from "./redact";

describe("redactForLog", () => {
  it("replaces secret-looking members at any depth and keeps the rest", () => {
    const payload = {
      user: { apiToken: "t-1", name: "li", items: [{ Password: "p", note: "keep" }] },
      Authorization: { scheme: "Bearer" },
      clientSecret: "s",
      credentials: ["a"],
      note: "keep",
      count: 3,
    };
    expect(redactForLog(payload)).toEqual({
      user: { apiToken: REDACTED, name: "li", items: [{ Password: REDACTED, note: "keep" }] },
      Authorization: REDACTED,
      clientSecret: REDACTED,
      credentials: REDACTED,
      note: "keep",
      count: 3,
    });
    expect(payload.user.apiToken).toBe("t-1");
  });

  it("serialises errors with their cause and own members, redacted", () => {
    const cause = new TypeError("socket closed");
    const error = Object.assign(new Error("login failed", { cause }), { code: 401, accessToken: "x" });
    const out = serializeErrorForLog(error) as Record<string, unknown>;
    expect(out).toMatchObject({
      name: "Error",
      message: "login failed",
      cause: { name: "TypeError", message: "socket closed" },
      code: 401,
      accessToken: REDACTED,
    });
    expect(typeof out.stack).toBe("string");
    expect(serializeErrorForLog({ password: "p" })).toEqual({ password: REDACTED });
  });
});

describe("formatLogMessage", () => {
  it("keeps a message without payload as it is and appends redacted JSON otherwise", () => {
    expect(formatLogMessage("plain")).toBe("plain");
    expect(formatLogMessage("m", { token: "t", a: 1 })).toBe('m {"token":"[REDACTED]","a":1}');
  });

  it("cuts payload JSON at 50,000 characters", () => {
    const text = formatLogMessage("m", "x".repeat(59_998)); // JSON adds two quotes: 60,000
    expect(text).toBe(`m "${"x".repeat(49_999)}${TRUNCATED_MARK}`);
  });

  it("reports a payload that cannot be serialised", () => {
    const cyclic: Record<string, unknown> = { name: "a" };
    cyclic.self = cyclic;
    expect(formatLogMessage("m", cyclic)).toMatch(/^m \[payload stringify failed: Converting circular structure.*\]$/s);
    expect(formatLogMessage("m", { n: 1n })).toMatch(/^m \[payload stringify failed: .+\]$/);
  });
});

describe("frontendLogger", () => {
  it("writes level, formatted message and target through app_log", async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    const log = createFrontendLogger(invoke);
    await log.info("[updater] Update started", { secret: "s" }, "updater");
    await log.debug("plain");
    expect(invoke.mock.calls).toEqual([
      ["app_log", { level: "info", message: '[updater] Update started {"secret":"[REDACTED]"}', target: "updater" }],
      ["app_log", { level: "debug", message: "plain", target: "frontend" }],
    ]);
  });

  it("falls back to the console when app_log fails and never rejects", async () => {
    const invoke = vi.fn().mockRejectedValue("Command app_log not found");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const plain = vi.spyOn(console, "log").mockImplementation(() => {});
    const log = createFrontendLogger(invoke);
    await expect(log.error("save failed", { id: 1 }, "agent.desktop.task-stream")).resolves.toBeUndefined();
    await expect(log.warn("slow")).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith(
      "[agent.desktop.task-stream] save failed",
      { id: 1 },
      "Command app_log not found",
    );
    expect(plain).toHaveBeenCalledWith("[frontend] slow", undefined, "Command app_log not found");
  });
});
