// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport, type MockTransport } from "../../bridge/mockTransport";
import { i18next } from "../../locales/i18n";
import { UpdateProvider } from "./UpdateProvider";
import { useUpdateActions, type UpdateActions } from "./useUpdateActions";

const OFFER = { rid: 3, currentVersion: "1.3.4", version: "1.3.5", date: null, body: "", rawJson: {} };

let host: MockTransport;
let actions: UpdateActions;

function Probe() {
  actions = useUpdateActions();
  return null;
}

const commands = () => host.requests.map((r) => r.cmd).filter((cmd) => cmd !== "plugin:app|version");
const logLines = () =>
  host.requests.filter((r) => r.cmd === "app_log").map((r) => `${String(r.args.level)} ${String(r.args.message)}`);

// The updater client is loaded on demand; loaded once here, checks do not wait for it.
beforeAll(async () => {
  await import("./updaterClient");
});

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval"] });
  host = createMockTransport({
    "plugin:app|version": () => "1.3.4",
    "plugin:updater|check": () => OFFER,
    app_log: () => null,
    prepare_update_restart: () => true,
    "plugin:process|restart": () => null,
  });
  installBridgeTransport(host);
  render(
    <UpdateProvider>
      <Probe />
    </UpdateProvider>,
  );
  // The provider's own first check is over before a test acts; the next one is hours away.
  await act(async () => vi.advanceTimersByTimeAsync(1_000));
  await vi.waitFor(
    () => {
      expect(host.requests.some((r) => r.cmd === "plugin:updater|check")).toBe(true);
      expect(actions.isCheckingUpdate).toBe(false);
    },
    { timeout: 10_000 },
  );
  host.requests.length = 0;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("installs the freshly checked update, logs its way and restarts", async () => {
  const success = vi.spyOn(toast, "success");
  host.handle("plugin:updater|download_and_install", (args) => {
    host.emitEvent(`channel:${String(args.onEvent)}`, { event: "Started", data: { contentLength: 10 } });
    host.emitEvent(`channel:${String(args.onEvent)}`, { event: "Finished" });
    return null;
  });
  await act(() => actions.onInstallUpdate());
  expect(commands().filter((cmd) => cmd !== "app_log")).toEqual([
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "prepare_update_restart",
    "plugin:process|restart",
  ]);
  expect(success).toHaveBeenCalledWith(i18next.t("settings.updateInstalledRestarting"));
  expect(logLines().map((line) => line.split(" {")[0])).toEqual([
    "info [updater] Starting update download and install",
    "info [updater] Update started",
    "info [updater] Update finished",
    "info [updater] Update installed, relaunching app",
  ]);
  expect(host.requests.find((r) => r.cmd === "app_log")?.args.target).toBe("updater");
  expect(actions.isInstallingUpdate).toBe(false);
});

it("reports a refused install in the page's language, logs the native text and stays usable", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const error = vi.spyOn(toast, "error");
  host.handle("plugin:updater|download_and_install", () => {
    throw new Error("The signature verification failed");
  });
  await act(() => actions.onInstallUpdate());
  expect(error).toHaveBeenCalledWith(
    i18next.t("settings.updateFailedWithReason", { error: i18next.t("errors.native.updateSignatureInvalid") }),
  );
  expect(logLines().at(-1)).toMatch(/^error \[updater\] Failed to install update .*"reason":"The signature/);
  expect(commands()).not.toContain("plugin:process|restart");

  // No update any more: "up to date", and the action is free again.
  const success = vi.spyOn(toast, "success");
  host.handle("plugin:updater|check", () => null);
  await act(() => actions.onInstallUpdate());
  expect(success).toHaveBeenCalledWith(i18next.t("app.upToDate"));
  expect(actions.isInstallingUpdate).toBe(false);
});

it("ignores a second install while one runs", async () => {
  host.handle("plugin:updater|download_and_install", () => new Promise(() => {}));
  void act(() => void actions.onInstallUpdate());
  await vi.waitFor(() => expect(host.openRequests("plugin:updater|download_and_install")).toHaveLength(1), {
    timeout: 10_000,
  });
  await act(() => actions.onInstallUpdate());
  expect(host.requests.filter((r) => r.cmd === "plugin:updater|check")).toHaveLength(1);
  expect(actions.isInstallingUpdate).toBe(true);
});
