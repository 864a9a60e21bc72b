// @vitest-environment jsdom
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { MirevakAuthProvider, useMirevakAuth, type MirevakAuth } from "./AuthProvider";
import { LEGACY_REMEMBERED_PASSWORD_KEY, REMEMBERED_USERNAME_KEY } from "./rememberedAccount";

let host: MockTransport;
let auth: MirevakAuth;

function Probe() {
  auth = useMirevakAuth();
  return null;
}

async function mount(region = "CN") {
  render(
    <MirevakAuthProvider region={region}>
      <Probe />
    </MirevakAuthProvider>,
  );
  await waitFor(() => expect(auth.authStatus).not.toBe("checking"));
}

const user = { username: "mira", region: "CN" };

beforeEach(() => {
  localStorage.clear();
  // The native login state: what a refresh answers after a sign-in.
  let signedIn = false;
  host = createMockTransport({
    mirevak_auth_refresh_session: () => (signedIn ? { token: "t1", userInfo: user } : { token: "   " }),
    mirevak_auth_login: () => {
      signedIn = true;
      return { token: "t1", userInfo: user, memberId: "1", expiresIn: 60 };
    },
  });
  installBridgeTransport(host);
});

afterEach(cleanup);

describe("session", () => {
  it("treats a blank token as signed out", async () => {
    await mount();
    expect(auth.authStatus).toBe("unauthenticated");
  });

  it("keeps the account name, never the password, and removes a password older builds kept", async () => {
    localStorage.setItem(LEGACY_REMEMBERED_PASSWORD_KEY, "old-secret");
    await mount();
    expect(localStorage.getItem(LEGACY_REMEMBERED_PASSWORD_KEY)).toBeNull();
    await act(() => auth.login(" mira ", "p@ss word", { rememberUsername: true }));
    expect(auth.isAuthenticated).toBe(true);
    expect(host.requests.find((r) => r.cmd === "mirevak_auth_login")?.args).toEqual({
      payload: { username: "mira", password: "p@ss word" },
    });
    expect(localStorage.getItem(REMEMBERED_USERNAME_KEY)).toBe("mira");
    expect(JSON.stringify(localStorage)).not.toContain("p@ss word");
    expect(auth.rememberedPassword).toBe("");
    expect(host.requests.some((r) => r.cmd === "plugin:event|emit" && r.args.event === "mirevak-auth-changed")).toBe(
      true,
    );
  });

  it("signs in with the e-mail key only in the other edition", async () => {
    host.handle("mirevak_auth_login", () => ({ token: "t", userInfo: { ...user, region: "EN" } }));
    await mount("EN");
    await act(() => auth.login("a@b.co", "pw"));
    expect(host.requests.find((r) => r.cmd === "mirevak_auth_login")?.args).toEqual({
      payload: { email: "a@b.co", password: "pw" },
    });
  });

  it("refuses an account of the other region with the localised text", async () => {
    host.handle("mirevak_auth_login", () => ({ token: "t", userInfo: { ...user, region: "EN" } }));
    await mount();
    await expect(auth.login("mira", "pw")).rejects.toThrow("当前账号请下载国际版使用");
    expect(auth.isAuthenticated).toBe(false);
  });

  it("refuses phone sign-in outside the mainland edition without asking the native side", async () => {
    await mount("EN");
    await expect(auth.loginWithPhone("13812345678", "123456")).rejects.toThrow("手机号登录仅支持中国大陆版。");
    expect(host.requests.some((r) => r.cmd === "mirevak_auth_login_phone")).toBe(false);
  });

  it("stays signed in when signing out fails", async () => {
    host.handle("mirevak_auth_logout", () => {
      throw new Error("network down");
    });
    await mount();
    await act(() => auth.login("mira", "pw"));
    await expect(act(() => auth.logout())).rejects.toBe("network down");
    expect(auth.isAuthenticated).toBe(true);
  });

  it("refreshes silently when another window signs in", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount();
    host.handle("mirevak_auth_refresh_session", () => ({ token: "t2", userInfo: user }));
    act(() => host.emitEvent("mirevak-auth-changed", { reason: "login" }));
    await waitFor(() => expect(auth.isAuthenticated).toBe(true));
    expect(auth.username).toBe("mira");
  });
});
