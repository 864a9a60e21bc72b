import { ChevronLeft, ChevronRight, Film, Frame, Package, Waypoints } from "lucide-react";
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { DragRegion } from "../../shared/ui/DragRegion";
import { Spinner } from "../../shared/ui/Spinner";
import { EpisodeOptionScroller } from "./EpisodeOptionScroller";
import {
  matchOption,
  type CanvasNavigation,
  type CanvasNavigationIcon,
  type CanvasNavigationOption,
} from "./navigation";
import { Tooltip } from "../../shared/ui/Tooltip";
import type { RefusedDocument } from "../../shared/lib/textFile";
import { CanvasRefusals } from "./CanvasRefusals";

const K = "agent.desktop.skillCanvas";

export interface EpisodeGroupFocus {
  requestKey: string;
  episodeNumber: number;
  groupId: string;
}
const NO_REFUSALS: readonly RefusedDocument[] = [];
const ICONS: Record<CanvasNavigationIcon, typeof Package> = { package: Package, film: Film, frame: Frame };

// Below this window width the menu runs across the top instead of down the left.
const NARROW_WINDOW = "(max-width: 767.98px)";

/** Whether the window is narrower than the menu's column layout needs. */
export function useNarrowWindow(): boolean {
  return useSyncExternalStore(
    (changed) => {
      const query = window.matchMedia?.(NARROW_WINDOW);
      query?.addEventListener("change", changed);
      return () => query?.removeEventListener("change", changed);
    },
    () => window.matchMedia?.(NARROW_WINDOW).matches ?? false,
    () => false,
  );
}

export interface SkillCanvasPageProps {
  projectId: string;
  navigation: CanvasNavigation;
  /** Scope of the chosen entry: a new scope starts again at the default entry. */
  scopeKey: string;
  isLoading: boolean;
  isEmpty: boolean;
  presentation?: "page" | "panel";
  titleBarActions?: ReactNode;
  focusOptionId?: string | null;
  focusRequestKey?: string | null;
  /** Opens an episode (its canvas then isolates the group). */
  episodeGroupFocus?: EpisodeGroupFocus | null;
  /** The canvas of an entry, or null when the entry has none. */
  renderCanvas(option: CanvasNavigationOption): ReactNode;
  /** The documents the page read for its canvases that are there but could not be read. */
  refusedDocuments?: readonly RefusedDocument[];
}

/**
 * The frame of a project's canvas: a title bar that moves the window, the
 * floating menu of entries (assets, episodes) and exactly one canvas.
 */
export function SkillCanvasPage({
  projectId,
  navigation,
  scopeKey,
  isLoading,
  isEmpty,
  presentation = "page",
  titleBarActions,
  focusOptionId,
  focusRequestKey,
  episodeGroupFocus,
  renderCanvas,
  refusedDocuments = NO_REFUSALS,
}: SkillCanvasPageProps) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<{ option: CanvasNavigationOption | null; scopeKey: string }>({
    option: null,
    scopeKey,
  });
  const [collapsed, setCollapsed] = useState(false);
  const fallback = navigation.options.find((o) => o.id === navigation.defaultOptionId) ?? navigation.options[0] ?? null;
  const active = (chosen.scopeKey === scopeKey ? matchOption(chosen.option, navigation.options) : null) ?? fallback;

  // A new project or flavour starts at the default entry with the menu open.
  const [seenScope, setSeenScope] = useState(scopeKey);
  if (seenScope !== scopeKey) {
    setSeenScope(scopeKey);
    setChosen({ option: null, scopeKey });
    setCollapsed(false);
  }

  const handledFocus = useRef("");
  useEffect(() => {
    if (!focusOptionId) return;
    const key = [projectId, focusRequestKey || "unkeyed", focusOptionId].join("\n");
    if (handledFocus.current === key) return;
    const option = navigation.options.find((o) => o.id === focusOptionId);
    if (!option) return;
    handledFocus.current = key;
    setChosen({ option, scopeKey });
    setCollapsed(false);
  }, [focusOptionId, focusRequestKey, navigation.options, projectId, scopeKey]);

  const handledGroupFocus = useRef("");
  useEffect(() => {
    if (!episodeGroupFocus) return;
    const { requestKey, episodeNumber, groupId } = episodeGroupFocus;
    const key = [projectId, requestKey, episodeNumber, groupId].join("\n");
    if (handledGroupFocus.current === key) return;
    const option = navigation.options.find((o) => o.kind === "episode" && o.episodeNumber === episodeNumber);
    if (!option) return;
    handledGroupFocus.current = key;
    setChosen({ option, scopeKey });
    setCollapsed(false);
  }, [episodeGroupFocus, navigation.options, projectId, scopeKey]);

  let body: ReactNode;
  if (isLoading && isEmpty) {
    body = (
      <CanvasState
        testId="skill-canvas-loading-state"
        icon={<Spinner className="size-5" />}
        title={t(`${K}.loadingTitle`)}
      />
    );
  } else {
    body = active ? renderCanvas(active) : null;
    if (!body) {
      body = (
        <CanvasState
          testId="skill-canvas-empty-state"
          icon={<Waypoints className="size-6" />}
          title={t(`${K}.emptyTitle`)}
          hint={t(`${K}.emptyAssetDefinitionHint`)}
        />
      );
    }
  }

  const Root = presentation === "panel" ? "aside" : "main";
  return (
    <Root
      className="flex h-full min-h-0 flex-col bg-background"
      role={presentation === "panel" ? "complementary" : undefined}
      aria-label={t(`${K}.panel`)}
      data-testid="skill-canvas-page"
    >
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="skill-canvas-title-bar">
        <Waypoints className="size-4 text-muted-foreground" />
        <h2 className="min-w-0 flex-1 truncate font-medium">{navigation.title}</h2>
        {titleBarActions}
      </DragRegion>
      <CanvasRefusals refused={refusedDocuments}>
        <div className="relative min-h-0 flex-1 overflow-hidden border-t border-border">
          {body}
          <NavigationPanel
            navigation={navigation}
            active={active}
            collapsed={collapsed}
            onCollapsedChange={setCollapsed}
            onChoose={(option) => setChosen({ option, scopeKey })}
          />
        </div>
      </CanvasRefusals>
    </Root>
  );
}

/** The frame's loading or empty state: an icon, a title and a hint, centred over the canvas area. */
export function CanvasState({
  testId,
  icon,
  title,
  hint,
  className = "",
}: {
  testId: string;
  icon: ReactNode;
  title: string;
  hint?: string;
  className?: string;
}) {
  return (
    <div className={`grid size-full place-items-center p-6 ${className}`} data-testid={testId}>
      <div className="flex max-w-sm flex-col items-center gap-2 text-center text-muted-foreground">
        {icon}
        <p className="font-medium text-foreground">{title}</p>
        {hint ? <p className="text-sm">{hint}</p> : null}
      </div>
    </div>
  );
}

function NavigationPanel({
  navigation,
  active,
  collapsed,
  onCollapsedChange,
  onChoose,
}: {
  navigation: CanvasNavigation;
  active: CanvasNavigationOption | null;
  collapsed: boolean;
  onCollapsedChange(collapsed: boolean): void;
  onChoose(option: CanvasNavigationOption): void;
}) {
  const { t } = useTranslation();
  const narrow = useNarrowWindow();
  const section = navigation.episodeSection;
  const item = (option: CanvasNavigationOption, compact: boolean) => {
    const Icon = ICONS[option.icon];
    const selected = option.id === active?.id;
    return (
      <Tooltip key={option.id} label={option.description || option.label}>
        <button
          type="button"
          aria-current={selected ? "true" : undefined}
          data-skill-canvas-episode-option={option.kind === "item" ? undefined : option.id}
          data-testid={`skill-canvas-option-${option.id}`}
          onClick={() => onChoose(option)}
          className={`flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent ${
            selected ? "bg-accent font-medium text-foreground" : "text-muted-foreground"
          } ${compact ? "justify-center px-1" : ""}`}
        >
          {option.kind === "item" || !compact ? <Icon className="size-4 shrink-0" /> : null}
          {compact && option.kind === "item" ? null : <span className="truncate">{option.shortLabel}</span>}
        </button>
      </Tooltip>
    );
  };
  const toggle = (
    <Tooltip label={t(collapsed ? `${K}.expandNavigation` : `${K}.collapseNavigation`)}>
      <button
        type="button"
        className="grid size-7 shrink-0 place-items-center rounded-md text-muted-foreground hover:bg-accent"
        aria-label={t(collapsed ? `${K}.expandNavigation` : `${K}.collapseNavigation`)}
        onClick={() => onCollapsedChange(!collapsed)}
        data-testid="skill-canvas-navigation-toggle"
      >
        {collapsed ? <ChevronRight className="size-4" /> : <ChevronLeft className="size-4" />}
      </button>
    </Tooltip>
  );
  if (narrow)
    // One row across the top: every entry scrolling sideways, or, collapsed, the entry shown.
    return (
      <nav
        aria-label={t(`${K}.navLabel`)}
        data-testid="skill-canvas-navigation"
        data-layout="mobile"
        className="no-drag absolute top-2 right-2 left-2 z-30 flex items-center gap-1 rounded-lg border border-border bg-background/95 p-1 shadow-lg backdrop-blur"
      >
        {toggle}
        <div className="flex min-w-0 flex-1 gap-1 overflow-x-auto [&>button]:w-auto [&>button]:shrink-0">
          {collapsed ? (active ? item(active, false) : null) : navigation.options.map((o) => item(o, false))}
        </div>
      </nav>
    );
  return (
    <nav
      aria-label={t(`${K}.navLabel`)}
      data-testid="skill-canvas-navigation"
      className={`no-drag absolute top-3 left-3 z-30 flex max-h-[calc(100%-6rem)] flex-col rounded-lg border border-border bg-background/95 shadow-lg backdrop-blur ${
        collapsed ? "w-14" : "w-52"
      }`}
    >
      <div className="flex items-center gap-1 border-b border-border px-2 py-1.5">
        {collapsed ? null : (
          <span className="flex-1 truncate text-xs font-medium text-muted-foreground">{t(`${K}.navLabel`)}</span>
        )}
        {toggle}
      </div>
      <div className="flex flex-col gap-0.5 p-1.5">{navigation.primaryOptions.map((o) => item(o, collapsed))}</div>
      {section && section.options.length > 0 ? (
        <>
          <div className="mx-2 border-t border-border" />
          {collapsed ? null : <p className="px-3 pt-2 text-xs text-muted-foreground">{section.label}</p>}
          <EpisodeOptionScroller compact={collapsed}>
            {section.options.map((o) => item(o, collapsed))}
          </EpisodeOptionScroller>
        </>
      ) : null}
    </nav>
  );
}

/** Episode numbers recomputed only when the list of paths changes. */
export function useStableNumbers(numbers: number[]): number[] {
  const key = numbers.join(",");
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => numbers, [key]);
}
