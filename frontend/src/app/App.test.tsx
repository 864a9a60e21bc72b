// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import { App } from "./App";
import { HEARTBEAT_INTERVAL_MS } from "./rendererHeartbeat";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: MockTransport;
let root: Root;
let container: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  host = createMockTransport();
  installBridgeTransport(host);
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

function status() {
  return container.querySelector("[data-testid=bridge-status]")?.getAttribute("data-status");
}

function pings() {
  return host.requests.filter((r) => r.cmd === "renderer_health_ping");
}

it("pings on mount and shows whether the native side answers", async () => {
  act(() => root.render(<App />));
  expect(status()).toBe("connecting");
  expect(pings()).toHaveLength(1);
  expect(pings()[0].args).toEqual({});

  await act(async () => host.answer(pings()[0].id, null));
  expect(status()).toBe("connected");

  await act(() => vi.advanceTimersByTimeAsync(HEARTBEAT_INTERVAL_MS));
  expect(pings()).toHaveLength(2);
  await act(async () => host.fail(pings()[1].id, "native side stalled"));
  expect(status()).toBe("disconnected");

  act(() => root.unmount());
  await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_INTERVAL_MS);
  expect(pings()).toHaveLength(2);
  root = createRoot(container);
});
