// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MirevakAuthProvider } from "../account/AuthProvider";
import { installBridgeTransport } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { App } from "./App";
import { RendererCrashBoundary } from "./RendererCrashBoundary";
import { ThemeProvider } from "../shared/theme/ThemeProvider";
import { UpdateProvider } from "./update/UpdateProvider";

let host: MockTransport;

beforeEach(() => {
  localStorage.clear();
  window.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {} }) as never;
  host = createMockTransport({
    renderer_health_ping: () => null,
    set_window_theme: () => null,
    "plugin:app|version": () => "1.3.4",
    mirevak_auth_refresh_session: () => ({ token: "" }),
  });
  installBridgeTransport(host);
});

afterEach(cleanup);

function renderApp() {
  return render(
    <ThemeProvider>
      <UpdateProvider>
        <MirevakAuthProvider>
          <App />
        </MirevakAuthProvider>
      </UpdateProvider>
    </ThemeProvider>,
  );
}

describe("App", () => {
  it("shows the start-up resources until dismissed, and again with the next status", async () => {
    host.handle("startup_resource_status", () => ({
      status: "running",
      completed: 3,
      total: 4,
      logs: ["Node: ready"],
    }));
    renderApp();
    expect(await screen.findByTestId("startup-resource-progress")).toHaveProperty("textContent", "75%");
    expect(host.requests.some((r) => r.cmd === "renderer_health_ping")).toBe(true);

    await userEvent.click(screen.getByRole("button", { name: "继续进入" }));
    expect(await screen.findByTestId("login-page")).toBeTruthy();
    const account = document.querySelector<HTMLInputElement>('input[name="account"]')!;
    await userEvent.type(account, "mira");

    act(() =>
      host.emitEvent("startup-resource-status", { status: "error", completed: 3, total: 4, error: "FFmpeg: failed" }),
    );
    expect(await screen.findByText("资源下载失败")).toBeTruthy();
    act(() => host.emitEvent("startup-resource-status", { status: "ready", completed: 4, total: 4 }));
    await waitFor(() => expect(screen.queryByTestId("startup-resources-screen")).toBeNull());
    // The sign-in page stayed beneath the screen, with what was typed.
    expect(document.querySelector<HTMLInputElement>('input[name="account"]')).toBe(account);
    expect(account.value).toBe("mira");
  });

  it("shows the failure variant when a retry fails", async () => {
    host.handle("startup_resource_status", () => ({
      status: "error",
      completed: 1,
      total: 3,
      error: "x",
      logs: ["a"],
    }));
    host.handle("startup_resource_retry", () => {
      throw new Error("Command startup_resource_retry is not available yet");
    });
    renderApp();
    await userEvent.click(await screen.findByRole("button", { name: "重试" }));
    expect(await screen.findByText("Command startup_resource_retry is not available yet")).toBeTruthy();
    expect(screen.queryByTestId("startup-resource-log-list")).toBeNull();
  });

  it("goes to the sign-in page when the start-up status cannot be read", async () => {
    host.handle("startup_resource_status", () => {
      throw new Error("Command startup_resource_status is not available yet");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderApp();
    expect(await screen.findByTestId("login-page")).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId("login-version").textContent).toContain("v1.3.4"));
  });

  it("shows the crash card with the error when rendering fails", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Broken(): never {
      throw new Error("render exploded");
    }
    render(
      <RendererCrashBoundary>
        <Broken />
      </RendererCrashBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toContain("render exploded");
    expect(screen.getByText("客户端渲染异常")).toBeTruthy();
  });
});
