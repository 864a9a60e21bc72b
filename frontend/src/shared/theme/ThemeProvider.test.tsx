// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport, type MockTransport } from "../../bridge/mockTransport";
import { ThemeProvider, useTheme } from "./ThemeProvider";

let host: MockTransport;
let theme: ReturnType<typeof useTheme>;

function Probe() {
  theme = useTheme();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  window.matchMedia = () => ({ matches: true, addEventListener() {}, removeEventListener() {} }) as never;
  host = createMockTransport({ set_window_theme: () => null });
  installBridgeTransport(host);
});
afterEach(cleanup);

const mount = () =>
  render(
    <ThemeProvider>
      <Probe />
    </ThemeProvider>,
  );

describe("theme", () => {
  it("ignores a stored theme it does not know and follows the system", () => {
    localStorage.setItem("app-theme", "blue");
    mount();
    expect(theme.theme).toBe("system");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("tells the native side and the other windows once per change", async () => {
    mount();
    await act(async () => theme.setTheme("light", { clientX: 10, clientY: 20 }));
    await act(async () => theme.setTheme("light"));
    const emits = host.requests.filter((r) => r.cmd === "plugin:event|emit");
    expect(emits).toHaveLength(1);
    expect(emits[0].args).toMatchObject({
      event: "app-theme-changed",
      payload: { storageKey: "app-theme", theme: "light" },
    });
    expect(host.requests.filter((r) => r.cmd === "set_window_theme").map((r) => r.args.theme)).toEqual([
      "system",
      "light",
    ]);
    expect(document.documentElement.style.getPropertyValue("--theme-transition-x")).toBe("10px");
  });

  it("applies another window's change but not its own echo", async () => {
    mount();
    await act(async () =>
      host.emitEvent("app-theme-changed", { origin: "other", storageKey: "app-theme", theme: "dark" }),
    );
    expect(theme.theme).toBe("dark");
    await act(async () => host.emitEvent("app-theme-changed", { origin: "other", storageKey: "else", theme: "light" }));
    expect(theme.theme).toBe("dark");
  });

  it("refuses to be used outside its provider", () => {
    expect(() => render(<Probe />)).toThrow("useTheme must be used within a ThemeProvider");
  });
});
