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
  clampPanelWidth,
  clampSidebarWidth,
  DEFAULT_PANEL_WIDTH,
  initialPanelWidth,
  initialSidebarWidth,
  NARROW_SIDEBAR_WIDTH,
  NARROW_WINDOW,
  panelMaxWidth,
  panelWidthForKey,
  SIDEBAR_WIDTH_KEY,
  sidebarAutoCollapses,
  sidebarWidthForKey,
  temporaryPanelWidth,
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
  workspacePanelDefaultWidthRatio = DEFAULT_PANEL_WIDTH.ratio,
  workspacePanelDefaultWidthCap = DEFAULT_PANEL_WIDTH.cap,
  workspacePanelInitialWidth = DEFAULT_PANEL_WIDTH.initial,
  workspacePanelWidthResetKey,
  workspacePanelForceMaxWidth = false,
  workspacePanelTemporaryWidthRatio,
  collapsedWorkspacePanelActions,
}: {
  sidebar: ReactNode;
  workspacePanel?: ReactNode;
  children: ReactNode;
  sidebarCollapsed?: boolean;
  onSidebarCollapsedChange?(collapsed: boolean): void;
  collapseSidebarLabel?: string;
  expandSidebarLabel?: string;
  workspacePanelWidthStorageKey?: string;
  workspacePanelDefaultWidthRatio?: number;
  /** null: no cap. */
  workspacePanelDefaultWidthCap?: number | null;
  workspacePanelInitialWidth?: "stored" | "max";
  workspacePanelWidthResetKey?: string;
  workspacePanelForceMaxWidth?: boolean;
  /** A share (0–1) of the room beside the sidebar, used until it is removed; never stored. */
  workspacePanelTemporaryWidthRatio?: number;
  /** Buttons shown when the panel is present but has no room; a click inside shows the panel anyway. */
  collapsedWorkspacePanelActions?: ReactNode;
}) {
  const containerRef = useRef<HTMLDivElement>(null);
  const containerWidth = useContainerWidth(containerRef);
  // The width the user chose (kept across restarts); a panel or a small window
  // narrows what is shown, never the choice itself.
  const [chosenSidebarWidth, setSidebarWidth] = useState(() =>
    initialSidebarWidth(readStored(SIDEBAR_WIDTH_KEY), window.innerWidth),
  );
  const [forcedOpen, setForcedOpen] = useState(false);
  const [dragging, setDragging] = useState<"sidebar" | "panel" | null>(null);
  const panelPresent = workspacePanel !== undefined && workspacePanel !== null;
  const [panelShownForWidth, setPanelShownForWidth] = useState(false);
  const sidebarWidth = clampSidebarWidth(chosenSidebarWidth, containerWidth, panelShownForWidth);

  const autoCollapse = !sidebarCollapsed && sidebarAutoCollapses(containerWidth, sidebarWidth, panelPresent);
  const hidden = sidebarCollapsed || (autoCollapse && !forcedOpen);
  const narrow = containerWidth < NARROW_WINDOW;
  const effectiveSidebar = hidden ? 0 : narrow ? NARROW_SIDEBAR_WIDTH : sidebarWidth;
  const panelRoom = containerWidth >= effectiveSidebar + 660;
  const [panelForced, setPanelForced] = useState(false);
  const panelShown = panelPresent && (panelRoom || panelForced);
  // Opened where the window has no room for it beside the chat: it takes the
  // chat's place, rather than squeezing the chat to a sliver whose controls
  // lie under it.
  const panelCovers = panelShown && !panelRoom;
  // Without room for the panel its actions float over the chat's corner; a
  // panel shown in the chat's place has them in its own title bar.
  const actionsFloat = panelPresent && !panelRoom && !panelCovers && Boolean(collapsedWorkspacePanelActions);
  const panelMax = panelMaxWidth(containerWidth, effectiveSidebar);

  // The panel's width: recomputed whenever its options change.
  const panelOptionsKey = [
    workspacePanelWidthStorageKey,
    workspacePanelDefaultWidthRatio,
    workspacePanelDefaultWidthCap,
    workspacePanelInitialWidth,
    workspacePanelWidthResetKey ?? "",
  ].join("|");
  const initialPanel = () => ({
    key: panelOptionsKey,
    width: initialPanelWidth(
      readStored(workspacePanelWidthStorageKey),
      {
        ratio: workspacePanelDefaultWidthRatio,
        cap: workspacePanelDefaultWidthCap,
        initial: workspacePanelInitialWidth,
      },
      window.innerWidth,
      effectiveSidebar,
    ),
    followMax: workspacePanelInitialWidth === "max",
  });
  const [panel, setPanel] = useState(initialPanel);
  if (panel.key !== panelOptionsKey) {
    setPanel(initialPanel());
    setPanelForced(false);
  }
  // A width dragged while a temporary share applies; dropped when the share changes.
  const temporary = workspacePanelTemporaryWidthRatio;
  const hasTemporary = typeof temporary === "number" && Number.isFinite(temporary);
  const [temporaryDrag, setTemporaryDrag] = useState<{ ratio: number | undefined; width: number } | null>(null);
  const draggedTemporary = temporaryDrag && temporaryDrag.ratio === temporary ? temporaryDrag.width : null;
  const panelWidth = hasTemporary
    ? draggedTemporary !== null
      ? clampPanelWidth(draggedTemporary, panelMax)
      : temporaryPanelWidth(temporary, containerWidth, effectiveSidebar)
    : workspacePanelForceMaxWidth || panel.followMax
      ? panelMax
      : clampPanelWidth(panel.width, panelMax);
  const setPanelWidth = (width: number) => {
    if (hasTemporary) setTemporaryDrag({ ratio: temporary, width });
    else setPanel((current) => ({ ...current, width: clampPanelWidth(width, panelMax), followMax: false }));
  };

  useEffect(() => {
    if (panelRoom) setPanelForced(false);
  }, [panelRoom]);

  useEffect(() => {
    if (panelShown && !hasTemporary) writeStored(workspacePanelWidthStorageKey, String(panelWidth));
  }, [panelShown, hasTemporary, panelWidth, workspacePanelWidthStorageKey]);

  useEffect(() => {
    if (!autoCollapse) setForcedOpen(false);
  }, [autoCollapse]);

  if (panelShownForWidth !== panelShown) setPanelShownForWidth(panelShown);

  useEffect(() => {
    writeStored(SIDEBAR_WIDTH_KEY, String(chosenSidebarWidth));
  }, [chosenSidebarWidth]);

  const toggleSidebar = () => {
    if (hidden) {
      if (autoCollapse) setForcedOpen(true);
      onSidebarCollapsedChange?.(false);
    } else {
      setForcedOpen(false);
      onSidebarCollapsedChange?.(true);
    }
  };

  const startDrag = (handle: "sidebar" | "panel") => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(handle);
  };
  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    const bounds = containerRef.current?.getBoundingClientRect();
    if (dragging === "sidebar") {
      setSidebarWidth(clampSidebarWidth(event.clientX - (bounds?.left ?? 0), containerWidth, panelShown));
    } else if (dragging === "panel") {
      setPanelWidth((bounds?.right ?? containerWidth) - event.clientX);
    }
  };
  const endDrag = () => setDragging(null);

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

  const onPanelHandleKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = panelWidthForKey(event.key, panelWidth, panelMax);
    if (next !== panelWidth || event.key === "End") {
      event.preventDefault();
      setPanelWidth(next);
    }
  };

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
      data-floating-panel-actions={actionsFloat ? "" : undefined}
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
        <ResizeHandle
          label="Resize sidebar"
          value={sidebarWidth}
          onPointerDown={startDrag("sidebar")}
          onPointerMove={moveDrag}
          onPointerEnd={endDrag}
          onKeyDown={onHandleKey}
          testId="sidebar-resize-handle"
        />
      ) : null}
      <main className={panelCovers ? "hidden" : "flex min-w-0 flex-1 flex-col"}>{children}</main>
      {actionsFloat ? (
        <div
          className="absolute top-2 right-3 z-20 flex items-center gap-1"
          onClickCapture={() => setPanelForced(true)}
          data-testid="collapsed-workspace-panel-actions"
        >
          {collapsedWorkspacePanelActions}
        </div>
      ) : null}
      {panelShown && !panelCovers ? (
        <ResizeHandle
          label="Resize workspace panel"
          value={panelWidth}
          onPointerDown={startDrag("panel")}
          onPointerMove={moveDrag}
          onPointerEnd={endDrag}
          onKeyDown={onPanelHandleKey}
          testId="workspace-panel-resize-handle"
        />
      ) : null}
      {panelShown ? (
        <section
          className={panelCovers ? "min-w-0 flex-1" : "shrink-0 border-l border-border-subtle"}
          style={panelCovers ? undefined : { width: panelWidth }}
        >
          {workspacePanel}
        </section>
      ) : null}
    </div>
  );
}

/** A focusable vertical separator that resizes the column beside it by pointer or keys. */
function ResizeHandle({
  label,
  value,
  onPointerDown,
  onPointerMove,
  onPointerEnd,
  onKeyDown,
  testId,
}: {
  label: string;
  value: number;
  onPointerDown(event: PointerEvent<HTMLDivElement>): void;
  onPointerMove(event: PointerEvent<HTMLDivElement>): void;
  onPointerEnd(): void;
  onKeyDown(event: KeyboardEvent<HTMLDivElement>): void;
  testId: string;
}) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={value}
      tabIndex={0}
      className="w-1 shrink-0 cursor-col-resize hover:bg-primary/40 focus-visible:bg-primary/40"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onKeyDown={onKeyDown}
      data-testid={testId}
    />
  );
}
