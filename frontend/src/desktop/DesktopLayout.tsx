import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { readStored, writeStored } from "../shared/lib/storage";
import {
  clampSidebarWidth,
  initialSidebarWidth,
  NARROW_SIDEBAR_WIDTH,
  NARROW_WINDOW,
  PANEL_MIN_WIDTH,
  MAIN_MIN_WIDTH,
  SIDEBAR_WIDTH_KEY,
  sidebarAutoCollapses,
  sidebarWidthForKey,
} from "./layoutMath";

function useContainerWidth(ref: React.RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useLayoutEffect(() => {
    const element = ref.current;
    const measure = () => setWidth(element?.getBoundingClientRect().width || window.innerWidth);
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (element) observer?.observe(element);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [ref]);
  return width;
}

/** Sidebar, main content and an optional workspace panel, with resizable widths kept in local storage. */
export function DesktopLayout({
  sidebar,
  workspacePanel,
  children,
  sidebarCollapsed = false,
  onSidebarCollapsedChange,
  collapseSidebarLabel = "Collapse sidebar",
  expandSidebarLabel = "Expand sidebar",
  workspacePanelWidthStorageKey = "mirevak.agent.workspacePanelWidth",
}: {
  sidebar: ReactNode;
  workspacePanel?: ReactNode;
  children: ReactNode;
  sidebarCollapsed?: boolean;
  onSidebarCollapsedChange?(collapsed: boolean): void;
  collapseSidebarLabel?: string;
  expandSidebarLabel?: string;
  workspacePanelWidthStorageKey?: string;
}) {
  const containerRef = useRef<HTMLDivElement>(null);
  const containerWidth = useContainerWidth(containerRef);
  const [sidebarWidth, setSidebarWidth] = useState(() =>
    initialSidebarWidth(readStored(SIDEBAR_WIDTH_KEY), window.innerWidth),
  );
  const [forcedOpen, setForcedOpen] = useState(false);
  const [dragging, setDragging] = useState(false);
  const panelPresent = workspacePanel !== undefined && workspacePanel !== null;

  const autoCollapse = !sidebarCollapsed && sidebarAutoCollapses(containerWidth, sidebarWidth, panelPresent);
  const hidden = sidebarCollapsed || (autoCollapse && !forcedOpen);
  const narrow = containerWidth < NARROW_WINDOW;
  const effectiveSidebar = hidden ? 0 : narrow ? NARROW_SIDEBAR_WIDTH : sidebarWidth;
  const panelShown = panelPresent && containerWidth >= effectiveSidebar + 660;
  const storedPanel = Number(readStored(workspacePanelWidthStorageKey));
  const panelMax = Math.max(PANEL_MIN_WIDTH, Math.round(containerWidth - effectiveSidebar - MAIN_MIN_WIDTH));
  const panelWidth = Math.min(
    Math.max(
      PANEL_MIN_WIDTH,
      Number.isFinite(storedPanel) && storedPanel > 0 ? storedPanel : Math.min(520, containerWidth * 0.4),
    ),
    panelMax,
  );

  useEffect(() => {
    if (!autoCollapse) setForcedOpen(false);
  }, [autoCollapse]);

  useEffect(() => {
    setSidebarWidth((w) => clampSidebarWidth(w, containerWidth, panelShown));
  }, [containerWidth, panelShown]);

  useEffect(() => {
    writeStored(SIDEBAR_WIDTH_KEY, String(sidebarWidth));
  }, [sidebarWidth]);

  const toggleSidebar = () => {
    if (hidden) {
      if (autoCollapse) setForcedOpen(true);
      onSidebarCollapsedChange?.(false);
    } else {
      setForcedOpen(false);
      onSidebarCollapsedChange?.(true);
    }
  };

  const startDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
  };
  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    const left = containerRef.current?.getBoundingClientRect().left ?? 0;
    setSidebarWidth(clampSidebarWidth(event.clientX - left, containerWidth, panelShown));
  };
  const endDrag = () => setDragging(false);

  useEffect(() => {
    if (!dragging) return;
    const body = document.body.style;
    const previous = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    return () => {
      body.cursor = previous.cursor;
      body.userSelect = previous.userSelect;
    };
  }, [dragging]);

  const onHandleKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = sidebarWidthForKey(event.key, sidebarWidth, containerWidth, panelShown);
    if (next !== sidebarWidth) {
      event.preventDefault();
      setSidebarWidth(next);
    }
  };

  return (
    <div
      ref={containerRef}
      className="relative flex h-full min-h-0"
      style={
        {
          "--desktop-sidebar-width": `${effectiveSidebar}px`,
          ...(panelShown ? { "--workspace-panel-width": `${panelWidth}px` } : {}),
        } as React.CSSProperties
      }
      data-testid="desktop-layout"
    >
      <button
        type="button"
        className="absolute top-2 left-2 z-20 flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
        aria-label={hidden ? expandSidebarLabel : collapseSidebarLabel}
        onClick={toggleSidebar}
        data-testid="sidebar-toggle"
      >
        {hidden ? <PanelLeftOpen className="size-4" /> : <PanelLeftClose className="size-4" />}
      </button>
      <aside
        className="relative flex shrink-0 flex-col overflow-hidden border-r border-border-subtle bg-muted/40 pt-10"
        style={{ width: effectiveSidebar }}
        inert={hidden}
        aria-hidden={hidden || undefined}
        data-narrow={narrow || undefined}
        data-testid="desktop-sidebar-column"
      >
        {sidebar}
      </aside>
      {!hidden && !narrow ? (
        <div
          role="separator"
          aria-orientation="vertical"
          aria-label="Resize sidebar"
          aria-valuenow={sidebarWidth}
          tabIndex={0}
          className="w-1 shrink-0 cursor-col-resize hover:bg-primary/40 focus-visible:bg-primary/40"
          onPointerDown={startDrag}
          onPointerMove={moveDrag}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onKeyDown={onHandleKey}
          data-testid="sidebar-resize-handle"
        />
      ) : null}
      <main className="flex min-w-0 flex-1 flex-col">{children}</main>
      {panelShown ? (
        <section
          className="shrink-0 border-l border-border-subtle"
          style={{ width: panelWidth }}
          aria-label="Workspace panel"
        >
          {workspacePanel}
        </section>
      ) : null}
    </div>
  );
}
