// @vitest-environment jsdom
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport } from "../bridge/mockTransport";
import { useSettings } from "./useSettings";

/** `initial` null: the settings read stays unanswered. */
function mount(initial: Record<string, unknown> | null) {
  let stored = initial;
  const host = createMockTransport({
    ...(initial ? { get_settings: () => stored } : {}),
    save_settings: (args) => {
      stored = args.settings as Record<string, unknown>;
      return null;
    },
    set_auto_launch: () => true,
  });
  installBridgeTransport(host);
  const client = new QueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  const { result } = renderHook(() => useSettings(), { wrapper });
  return { host, result, stored: () => stored };
}

const loaded = {
  showInTray: true,
  minimizeToTrayOnClose: false,
  launchOnStartup: false,
  silentStartup: false,
  projects: [],
};

describe("settings writes", () => {
  it("keeps both of two quick changes and switches the autostart entry once", async () => {
    const { host, result, stored } = mount({ ...loaded, orchestratorUrl: "http://old" });
    await waitFor(() => expect(result.current.settings).toBeDefined());
    await act(async () => {
      await Promise.all([
        result.current.autoSaveSettings({ minimizeToTrayOnClose: true, launchOnStartup: true }),
        result.current.autoSaveSettings({ orchestratorUrl: undefined }),
      ]);
    });
    expect(stored()).toEqual({ ...loaded, minimizeToTrayOnClose: true, launchOnStartup: true });
    expect(host.requests.filter((r) => r.cmd === "set_auto_launch").map((r) => r.args)).toEqual([{ enabled: true }]);
  });

  it("writes nothing before the settings have loaded", async () => {
    const { host, result } = mount(null);
    await act(async () => {
      await result.current.autoSaveSettings({ minimizeToTrayOnClose: true });
    });
    expect(host.requests.some((r) => r.cmd === "save_settings")).toBe(false);
  });
});
