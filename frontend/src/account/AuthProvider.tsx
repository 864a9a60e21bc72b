import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { emitEvent, listenEvent, setCrashReportUser, type LoginResult, type UserInfo } from "../bridge";
import { webBuildConfig } from "../config/webBuildConfig";
import { mirevakAuthApi } from "./accountApi";
import { describeRegionMismatch, displayNameOf } from "./region";
import { readRememberedAccount, rememberPhone, rememberUsername, type RememberedAccount } from "./rememberedAccount";

export type AuthStatus = "checking" | "authenticated" | "unauthenticated";

export const AUTH_CHANGED_EVENT = "mirevak-auth-changed";
export const SESSION_REFRESH_INTERVAL_MS = 300_000;

export interface MirevakAuth {
  authStatus: AuthStatus;
  isAuthenticated: boolean;
  token: string | null;
  userInfo: UserInfo | null;
  username: string | null;
  rememberedUsername: string;
  rememberedPassword: string;
  rememberedPhone: string;
  login(account: string, password: string, options?: { rememberUsername?: boolean }): Promise<LoginResult>;
  loginWithPhone(phone: string, smsCode: string, options?: { rememberPhone?: boolean }): Promise<LoginResult>;
  logout(): Promise<void>;
  refreshSession(options?: { silent?: boolean }): Promise<void>;
}

const AuthContext = createContext<MirevakAuth | null>(null);

function asUserInfo(value: unknown): UserInfo | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as UserInfo) : null;
}

export function MirevakAuthProvider({
  children,
  region = webBuildConfig.region,
}: {
  children: ReactNode;
  region?: string;
}) {
  const { t } = useTranslation();
  const [authStatus, setAuthStatus] = useState<AuthStatus>("checking");
  const [token, setToken] = useState<string | null>(null);
  const [userInfo, setUserInfo] = useState<UserInfo | null>(null);
  const [remembered, setRemembered] = useState<RememberedAccount>(readRememberedAccount);
  const refreshing = useRef(false);

  const endSession = useCallback(() => {
    setToken(null);
    setUserInfo(null);
    setAuthStatus("unauthenticated");
    setCrashReportUser(null);
  }, []);

  const startSession = useCallback((nextToken: string, user: UserInfo | null, name: string | null) => {
    setToken(nextToken);
    setUserInfo(user);
    setAuthStatus("authenticated");
    setCrashReportUser(name);
  }, []);

  const refreshSession = useCallback(
    async (options?: { silent?: boolean }) => {
      if (refreshing.current) return;
      refreshing.current = true;
      if (!options?.silent) setAuthStatus("checking");
      try {
        const session = await mirevakAuthApi.refreshSession();
        const nextToken = typeof session?.token === "string" ? session.token.trim() : "";
        if (nextToken) {
          const user = asUserInfo(session.userInfo);
          startSession(nextToken, user, displayNameOf(user));
        } else {
          endSession();
        }
      } catch (error) {
        console.error("[MirevakAuth] Failed to refresh session", error);
        endSession();
      } finally {
        refreshing.current = false;
      }
    },
    [endSession, startSession],
  );

  const notify = useCallback((reason: "login" | "logout") => {
    emitEvent(AUTH_CHANGED_EVENT, { reason }).catch((error) =>
      console.error("[MirevakAuth] Failed to notify auth change", error),
    );
  }, []);

  const checkRegion = useCallback(
    (result: LoginResult) => {
      const user = asUserInfo(result?.userInfo);
      const accountRegion = user?.region;
      if (accountRegion !== region) throw new Error(describeRegionMismatch(accountRegion, region, t));
      return user;
    },
    [region, t],
  );

  const login = useCallback(
    async (account: string, password: string, _options?: { rememberUsername?: boolean }) => {
      const trimmed = account.trim();
      const payload =
        region === "EN" && trimmed.includes("@") ? { email: trimmed, password } : { username: trimmed, password };
      const result = await mirevakAuthApi.login(payload);
      const user = checkRegion(result);
      const name = displayNameOf(user) ?? account;
      // The choice to remember keeps the account name only; see rememberedAccount.ts.
      rememberUsername(name);
      setRemembered(readRememberedAccount());
      startSession(String(result.token ?? ""), user, name);
      notify("login");
      return result;
    },
    [checkRegion, notify, region, startSession],
  );

  const loginWithPhone = useCallback(
    async (phone: string, smsCode: string, options?: { rememberPhone?: boolean }) => {
      if (region !== "CN") throw new Error(t("login.phoneCnOnly"));
      const result = await mirevakAuthApi.loginWithPhone(phone, smsCode);
      const user = checkRegion(result);
      rememberPhone(options?.rememberPhone ? phone : null);
      setRemembered(readRememberedAccount());
      startSession(String(result.token ?? ""), user, displayNameOf(user));
      notify("login");
      return result;
    },
    [checkRegion, notify, region, startSession, t],
  );

  const logout = useCallback(async () => {
    const name = displayNameOf(userInfo) ?? remembered.username;
    await mirevakAuthApi.logout();
    if (name) rememberUsername(name);
    setRemembered(readRememberedAccount());
    endSession();
    notify("logout");
  }, [endSession, notify, remembered.username, userInfo]);

  useEffect(() => {
    void refreshSession();
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent(AUTH_CHANGED_EVENT, () => void refreshSession({ silent: true })).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.error("[MirevakAuth] Failed to listen for auth changes", error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [refreshSession]);

  useEffect(() => {
    if (authStatus !== "authenticated") return;
    const timer = setInterval(() => void refreshSession({ silent: true }), SESSION_REFRESH_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [authStatus, refreshSession]);

  const value = useMemo<MirevakAuth>(
    () => ({
      authStatus,
      isAuthenticated: authStatus === "authenticated",
      token,
      userInfo,
      username: displayNameOf(userInfo),
      rememberedUsername: remembered.username,
      rememberedPassword: remembered.password,
      rememberedPhone: remembered.phone,
      login,
      loginWithPhone,
      logout,
      refreshSession,
    }),
    [authStatus, token, userInfo, remembered, login, loginWithPhone, logout, refreshSession],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useMirevakAuth(): MirevakAuth {
  const context = useContext(AuthContext);
  if (!context) throw new Error("useMirevakAuth must be used within MirevakAuthProvider");
  return context;
}
