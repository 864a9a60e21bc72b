import { beforeEach, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport, type MockTransport } from "../../bridge/mockTransport";
import { restartAfterUpdate } from "./restartAfterUpdate";

let host: MockTransport;
beforeEach(() => {
  host = createMockTransport({ "plugin:process|restart": () => null });
  installBridgeTransport(host);
});

it("prepares the native side, then restarts, also when preparing fails", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  host.handle("prepare_update_restart", () => {
    throw new Error("Command prepare_update_restart not found");
  });
  await restartAfterUpdate();
  expect(host.requests.map((r) => r.cmd)).toEqual(["prepare_update_restart", "plugin:process|restart"]);
});

it("fails when the restart request fails", async () => {
  host.handle("prepare_update_restart", () => true);
  host.handle("plugin:process|restart", () => {
    throw new Error("restart refused");
  });
  await expect(restartAfterUpdate()).rejects.toBe("restart refused");
});
