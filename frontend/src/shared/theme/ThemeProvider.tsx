import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { emitEvent, invokeCommand, listenEvent } from "../../bridge";
import { readStored, writeStored } from "../lib/storage";

export type Theme = "light" | "dark" | "system";

export const THEME_CHANGED_EVENT = "app-theme-changed";

export function isTheme(value: unknown): value is Theme {
  return value === "light" || value === "dark" || value === "system";
}

interface PointerLike {
  clientX: number;
  clientY: number;
}

interface ThemeContextValue {
  theme: Theme;
  setTheme(theme: Theme, event?: PointerLike | null): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

interface ThemeChangedPayload {
  origin?: unknown;
  storageKey?: unknown;
  theme?: unknown;
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

function paint(theme: Theme): void {
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme === "system" ? (systemPrefersDark() ? "dark" : "light") : theme);
}

type ViewTransitionDocument = Document & { startViewTransition?: (update: () => void) => unknown };

function newOrigin(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function ThemeProvider({
  children,
  defaultTheme = "system",
  storageKey = "app-theme",
}: {
  children: ReactNode;
  defaultTheme?: Theme;
  storageKey?: string;
}) {
  const [theme, setThemeState] = useState<Theme>(() => {
    const stored = readStored(storageKey);
    return isTheme(stored) ? stored : defaultTheme;
  });
  const [origin] = useState(newOrigin);
  const themeRef = useRef(theme);
  themeRef.current = theme;

  useEffect(() => {
    writeStored(storageKey, theme);
    paint(theme);
    invokeCommand("set_window_theme", { theme }).catch((error) =>
      console.debug("Failed to set native window theme:", error),
    );
    if (theme !== "system") return;
    let query: MediaQueryList;
    try {
      query = window.matchMedia("(prefers-color-scheme: dark)");
    } catch {
      return;
    }
    const follow = () => paint("system");
    query.addEventListener?.("change", follow);
    return () => query.removeEventListener?.("change", follow);
  }, [theme, storageKey]);

  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let active = true;
    listenEvent<ThemeChangedPayload>(THEME_CHANGED_EVENT, ({ payload }) => {
      if (payload?.origin === origin || payload?.storageKey !== storageKey || !isTheme(payload.theme)) return;
      setThemeState(payload.theme);
    }).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.debug("Failed to listen for theme changes:", error),
    );
    const onStorage = (event: StorageEvent) => {
      if (event.key === storageKey && isTheme(event.newValue)) setThemeState(event.newValue);
    };
    window.addEventListener("storage", onStorage);
    return () => {
      active = false;
      unlisten?.();
      window.removeEventListener("storage", onStorage);
    };
  }, [origin, storageKey]);

  const setTheme = useCallback(
    (next: Theme, event?: PointerLike | null) => {
      if (next === themeRef.current) return;
      const root = document.documentElement;
      const x = event ? event.clientX : window.innerWidth / 2;
      const y = event ? event.clientY : window.innerHeight / 2;
      root.style.setProperty("--theme-transition-x", `${x}px`);
      root.style.setProperty("--theme-transition-y", `${y}px`);
      const apply = () => {
        themeRef.current = next;
        setThemeState(next);
        paint(next);
      };
      const doc = document as ViewTransitionDocument;
      if (typeof doc.startViewTransition === "function") doc.startViewTransition(apply);
      else apply();
      emitEvent(THEME_CHANGED_EVENT, { origin, storageKey, theme: next }).catch((error) =>
        console.debug("Failed to broadcast theme change:", error),
      );
    },
    [origin, storageKey],
  );

  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const context = useContext(ThemeContext);
  if (!context) throw new Error("useTheme must be used within a ThemeProvider");
  return context;
}
