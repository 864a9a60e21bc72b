// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport, type MockTransport } from "../../bridge/mockTransport";
import { i18next } from "../../locales/i18n";
import { DISMISSED_VERSION_KEY, LEGACY_DISMISSED_VERSION_KEY } from "./dismissedVersion";
import {
  CHECK_INTERVAL_MS,
  FIRST_CHECK_DELAY_MS,
  FOCUS_CHECK_AFTER_MS,
  UpdateProvider,
  useUpdate,
  type UpdateState,
} from "./UpdateProvider";
import type { UpdateProgress } from "./updateTypes";

const OFFER = {
  rid: 7,
  currentVersion: "1.3.4",
  version: "1.3.5",
  date: "2026-12-01T08:00:00Z",
  body: "[en]Fixes[/en]",
  rawJson: {},
};

let host: MockTransport;
let state: UpdateState;

function Probe() {
  state = useUpdate();
  return null;
}

function mount() {
  return render(
    <UpdateProvider>
      <Probe />
    </UpdateProvider>,
  );
}

const checks = () => host.requests.filter((r) => r.cmd === "plugin:updater|check");

// The updater client is loaded on demand; loaded once here, checks do not wait for it.
beforeAll(async () => {
  await import("./updaterClient");
});

beforeEach(() => {
  // Scheduled checks run only where a test moves the clock.
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval"] });
  localStorage.clear();
  host = createMockTransport({ "plugin:app|version": () => "1.3.4", "plugin:updater|check": () => OFFER });
  installBridgeTransport(host);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("UpdateProvider", () => {
  it("refuses to be used outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useUpdate must be used within UpdateProvider");
  });

  describe("scheduling", () => {
    beforeEach(() => {
      vi.useRealTimers();
      vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "Date"] });
    });
    // Each check ends before the next step.
    const settled = async (count: number) => {
      await vi.waitFor(() => expect(checks()).toHaveLength(count), { timeout: 10_000 });
      await vi.waitFor(() => expect(state.isChecking).toBe(false), { timeout: 10_000 });
    };
    const focus = () => act(async () => window.dispatchEvent(new Event("focus")));
    const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

    it("checks on focus before any check has started", async () => {
      mount();
      await focus();
      await settled(1);
      expect(checks()[0]?.args).toEqual({ timeout: 30000 });
      expect(state.hasUpdate).toBe(true);
    });

    it("checks a second after mounting, every twelve hours, and on focus six hours after the last check began", async () => {
      mount();
      await advance(FIRST_CHECK_DELAY_MS);
      await settled(1);
      await advance(FOCUS_CHECK_AFTER_MS - 60_000);
      await focus();
      expect(checks()).toHaveLength(1);
      await advance(60_000);
      await focus();
      await settled(2);
      await advance(CHECK_INTERVAL_MS - FOCUS_CHECK_AFTER_MS);
      await settled(3);
    });
  });

  it("answers a check asked during another with the earlier handle, without asking again", async () => {
    host.handle("plugin:updater|check", () => new Promise(() => {}));
    mount();
    let first!: Promise<unknown>;
    act(() => void (first = state.checkLatestUpdate()));
    await vi.waitFor(() => expect(checks()).toHaveLength(1), { timeout: 10_000 });
    expect(state.isChecking).toBe(true);
    await expect(state.checkLatestUpdate()).resolves.toBeNull();
    expect(checks()).toHaveLength(1);
    void first;
  });

  it("offers a newer version, clears it when none is newer, and keeps a failure's text", async () => {
    mount();
    let handle = await act(() => state.checkLatestUpdate());
    expect(handle?.version).toBe("1.3.5");
    expect(state.updateInfo).toEqual({
      currentVersion: "1.3.4",
      availableVersion: "1.3.5",
      notes: "[en]Fixes[/en]",
      pubDate: "2026-12-01T08:00:00Z",
    });
    expect(state.updateHandle).toBe(handle);

    host.handle("plugin:updater|check", () => null);
    handle = await act(() => state.checkLatestUpdate());
    expect(handle).toBeNull();
    expect([state.hasUpdate, state.updateInfo, state.updateHandle, state.isDismissed]).toEqual([
      false,
      null,
      null,
      false,
    ]);

    vi.spyOn(console, "error").mockImplementation(() => {});
    host.handle("plugin:updater|check", () => {
      throw new Error('plugin:updater|check not allowed on window "recharge"');
    });
    await act(async () => {
      await expect(state.checkUpdate()).rejects.toBe('plugin:updater|check not allowed on window "recharge"');
    });
    // The native refusal is a text, not an error object: the page's own words stand in.
    expect(state.error).toBe(i18next.t("settings.checkUpdateFailed"));
    expect([state.hasUpdate, state.updateHandle, state.isChecking]).toEqual([false, null, false]);
  });

  it("moves an older dismissed version to the current key and follows the offered version", async () => {
    localStorage.setItem(LEGACY_DISMISSED_VERSION_KEY, "1.3.5");
    mount();
    await act(() => state.checkLatestUpdate());
    expect(state.isDismissed).toBe(true);
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBe("1.3.5");
    expect(localStorage.getItem(LEGACY_DISMISSED_VERSION_KEY)).toBeNull();

    act(() => state.resetDismiss());
    expect(state.isDismissed).toBe(false);
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBeNull();
    act(() => state.dismissUpdate());
    expect(state.isDismissed).toBe(true);
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBe("1.3.5");

    host.handle("plugin:updater|check", () => ({ ...OFFER, version: "1.3.6" }));
    await act(() => state.checkLatestUpdate());
    expect(state.isDismissed).toBe(false);
  });

  it("hands progress to the callback, a chunk's own size each time, and installs through the channel", async () => {
    mount();
    const handle = await act(() => state.checkLatestUpdate());
    host.handle("plugin:updater|download_and_install", (args) => {
      const channel = `channel:${String(args.onEvent)}`;
      host.emitEvent(channel, { event: "Started", data: { contentLength: 300 } });
      host.emitEvent(channel, { event: "Progress", data: { chunkLength: 100 } });
      host.emitEvent(channel, { event: "Progress", data: { chunkLength: 200 } });
      host.emitEvent(channel, { event: "Finished" });
      host.emitEvent("channel:1", { event: "Progress", data: { chunkLength: 999 } });
      return null;
    });
    const seen: UpdateProgress[] = [];
    await handle?.downloadAndInstall((progress) => seen.push(progress));
    expect(seen).toEqual([
      { event: "Started", total: 300, downloaded: 0 },
      { event: "Progress", downloaded: 100 },
      { event: "Progress", downloaded: 200 },
      { event: "Finished" },
    ]);
    const call = host.requests.find((r) => r.cmd === "plugin:updater|download_and_install");
    expect(call?.args.rid).toBe(7);
    expect(typeof call?.args.onEvent).toBe("number");
  });
});
