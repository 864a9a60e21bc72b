import { beforeEach, describe, expect, it } from "vitest";
import {
  errorMessageOf,
  INVALID_URL_TEXT,
  invokeCommand,
  isCommandMissing,
  listenEvent,
  emitEvent,
  openExternal,
} from "./commands";
import { installBridgeTransport } from "./defaultBridge";
import { createMockTransport, type MockTransport } from "./mockTransport";

let host: MockTransport;

beforeEach(() => {
  host = createMockTransport();
  installBridgeTransport(host);
});

describe("page command entry", () => {
  it("sends an empty object when a command has no arguments", async () => {
    host.handle("startup_resource_status", () => ({ status: "ready" }));
    await expect(invokeCommand("startup_resource_status")).resolves.toEqual({ status: "ready" });
    expect(host.requests[0].args).toEqual({});
  });

  it("listens and emits on the window's bridge", async () => {
    const seen: unknown[] = [];
    const unlisten = await listenEvent("mirevak-balance-refresh", (e) => seen.push(e.payload));
    await emitEvent("mirevak-balance-refresh", { reason: "paid" });
    unlisten();
    await emitEvent("mirevak-balance-refresh", { reason: "again" });
    expect(seen).toEqual([{ reason: "paid" }]);
  });
});

describe("errorMessageOf", () => {
  it.each([
    [new Error("boom"), undefined, "boom"],
    ["加载失败: timeout", undefined, "加载失败: timeout"],
    [42, undefined, "42"],
    [null, undefined, "null"],
    [new Error("  boom  "), "fallback", "boom"],
    ["   ", "fallback", "fallback"],
    [{ message: "not an error object" }, "fallback", "fallback"],
    [undefined, "fallback", "fallback"],
  ])("%j with fallback %j gives %j", (failure, fallback, expected) => {
    expect(errorMessageOf(failure, fallback)).toBe(expected);
  });
});

describe("isCommandMissing", () => {
  it.each([
    ["Command mirevak_gateway_list_models not found", true],
    [new Error("COMMAND MIREVAK_GATEWAY_LIST_MODELS NOT FOUND"), true],
    ["Command other_command not found", false],
    ["mirevak_gateway_list_models failed: network", false],
  ])("%j → %j", (failure, expected) => {
    expect(isCommandMissing(failure, "mirevak_gateway_list_models")).toBe(expected);
  });
});

describe("openExternal", () => {
  it.each(["mailto:a@example.com", "file:///etc/passwd", "not a url", "javascript:alert(1)", ""])(
    "refuses %j before any native call",
    async (url) => {
      await expect(openExternal(url)).rejects.toThrow(INVALID_URL_TEXT);
      expect(host.requests).toEqual([]);
    },
  );

  it.each(["https://example.com/a?b=1", "HTTP://example.com"])("opens %j", async (url) => {
    host.handle("open_external", () => null);
    await openExternal(url);
    expect(host.requests[0]).toMatchObject({ cmd: "open_external", args: { url } });
  });

  it("passes the native failure on", async () => {
    host.handle("open_external", () => {
      throw new Error("打开链接失败");
    });
    await expect(openExternal("https://example.com")).rejects.toBe("打开链接失败");
  });
});
