import {
  ChevronDown,
  ChevronRight,
  Copy,
  File,
  FileText,
  Film,
  Folder,
  FolderOpen,
  Image,
  Music,
  RefreshCw,
  SquareArrowOutUpRight,
} from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { nativeErrorText } from "../shared/lib/nativeRefusals";
import type { ProjectRecord, WorkspaceEntry } from "../bridge";
import { fileKindOfName } from "../shared/lib/fileKinds";
import { DragRegion } from "../shared/ui/DragRegion";
import { InspectorSplit, type InspectorSlot } from "../shared/ui/InspectorSplit";
import { Spinner } from "../shared/ui/Spinner";
import {
  buildFileTree,
  redrawLayoutOf,
  shownProjectEntries,
  type FileRuleOptions,
  type TreeNode,
} from "./projectFileRules";
import { formatFileSize } from "./workspaceRecords";
import { Tooltip } from "../shared/ui/Tooltip";

export interface ProjectFilesPanelProps {
  project: ProjectRecord;
  titleBarActions?: ReactNode;
  /** The project's index. */
  entries: WorkspaceEntry[];
  rules?: FileRuleOptions;
  focusedPath: string;
  isLoading: boolean;
  error: string;
  /** The open file; a JSON file's inspector takes the whole panel below the title bar. */
  inspector?: InspectorSlot | null;
  onCopyProjectPath(): void;
  onOpenProjectFolder(): void;
  onOpenWorkspacePath(path: string): void;
  /** Reads the project's files again: what was copied in from elsewhere shows. */
  onRefreshIndex?(): void;
}

const DOCUMENTS = new Set("md json jsonl txt docx pdf csv srt".split(" "));

function FileIcon({ name }: { name: string }) {
  const kind = fileKindOfName(name);
  const ext = name.split(".").pop()?.toLowerCase() ?? "";
  const Icon =
    kind === "image"
      ? Image
      : kind === "video"
        ? Film
        : kind === "audio"
          ? Music
          : DOCUMENTS.has(ext)
            ? FileText
            : File;
  return <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />;
}

/** The "files" view of a project: its files as a tree, with the open file's inspector below. */
export function ProjectFilesPanel(props: ProjectFilesPanelProps) {
  const { t } = useTranslation();
  const { project, entries, rules, focusedPath, isLoading, error } = props;
  const inspector = props.inspector ?? null;
  const layout = redrawLayoutOf(project);
  const tree = useMemo(
    () => buildFileTree(shownProjectEntries(project, entries, rules), layout),
    [project, entries, rules, layout],
  );
  const [expanded, setExpanded] = useState<{ projectId: string; open: Record<string, boolean> }>({
    projectId: project.id,
    open: {},
  });
  const open = expanded.projectId === project.id ? expanded.open : {};
  const toggle = (path: string) => setExpanded({ projectId: project.id, open: { ...open, [path]: !open[path] } });

  // A focused path opens its folders once; the row is marked as the current location.
  const focusKey = focusedPath.replace(/\\/g, "/").toLowerCase();
  const focusedEntry = useMemo(
    () => (focusKey ? entries.find((e) => e.path.replace(/\\/g, "/").toLowerCase() === focusKey) : undefined),
    [entries, focusKey],
  );
  useEffect(() => {
    if (!focusedEntry) return;
    const parts = focusedEntry.path.replace(/\\/g, "/").split("/");
    const opened: Record<string, boolean> = {};
    for (let i = 1; i < parts.length; i++) opened[parts.slice(0, i).join("/")] = true;
    if (focusedEntry.isDir) opened[parts.join("/")] = true;
    setExpanded((s) => ({ projectId: project.id, open: { ...(s.projectId === project.id ? s.open : {}), ...opened } }));
  }, [focusedEntry, project.id]);

  return (
    <section
      className="flex h-full min-h-0 flex-col"
      data-testid="project-files-panel"
      data-open-path={inspector?.path ?? ""}
    >
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">{t("agent.desktop.fileOverviewTitle")}</h2>
        {props.titleBarActions}
      </DragRegion>
      <InspectorSplit
        inspector={inspector}
        fill={/\.jsonl?$/i.test(inspector?.path ?? "")}
        jsonPreviewMode={inspector?.editableJson ? "editor" : "viewer"}
      >
        <div className="flex shrink-0 items-center gap-1 px-3 pb-2 text-sm">
          <span className="min-w-0 flex-1 truncate font-medium">{project.name}</span>
          {isLoading ? <Spinner className="size-3.5 text-muted-foreground" /> : null}
          {props.onRefreshIndex ? (
            <IconButton
              label={t("agent.desktop.refreshProjectFiles")}
              onClick={props.onRefreshIndex}
              testId="project-files-refresh"
            >
              <RefreshCw className="size-3.5" />
            </IconButton>
          ) : null}
          <IconButton label={t("agent.desktop.copyProjectPath")} onClick={props.onCopyProjectPath}>
            <Copy className="size-3.5" />
          </IconButton>
          <IconButton label={t("agent.desktop.openProjectFolder")} onClick={props.onOpenProjectFolder}>
            <SquareArrowOutUpRight className="size-3.5" />
          </IconButton>
        </div>
        {error ? (
          <p className="mx-3 mb-2 rounded-md bg-destructive/10 px-2 py-1.5 text-sm text-destructive" role="alert">
            {nativeErrorText(error, t)}
          </p>
        ) : null}
        <div
          className="min-h-0 flex-1 overflow-y-auto px-1 pb-3 text-sm"
          data-testid="project-files-tree-scroll-region"
          role="tree"
        >
          {tree.length === 0 ? (
            <p className="px-3 py-1.5 text-muted-foreground">
              {isLoading ? t("common.loading") : t("agent.desktop.fileOverviewEmpty")}
            </p>
          ) : (
            <TreeRows
              nodes={tree}
              open={open}
              focused={focusedEntry?.path}
              onToggle={toggle}
              onOpen={props.onOpenWorkspacePath}
            />
          )}
        </div>
      </InspectorSplit>
    </section>
  );
}

function IconButton({
  label,
  onClick,
  testId,
  children,
}: {
  label: string;
  onClick(): void;
  testId?: string;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
        aria-label={label}
        data-testid={testId}
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}

function TreeRows({
  nodes,
  open,
  focused,
  onToggle,
  onOpen,
}: {
  nodes: TreeNode[];
  open: Record<string, boolean>;
  focused: string | undefined;
  onToggle(path: string): void;
  onOpen(path: string): void;
}) {
  const { t } = useTranslation();
  return nodes.map((node) => {
    const path = node.entry.path.replace(/\\/g, "/");
    const isOpen = node.entry.isDir && open[path];
    const current = focused === node.entry.path;
    const style = { paddingLeft: 8 + 12 * node.depth };
    const Chevron = isOpen ? ChevronDown : ChevronRight;
    const FolderIcon = isOpen ? FolderOpen : Folder;
    return (
      <div key={path} role="none">
        <button
          type="button"
          role="treeitem"
          aria-expanded={node.entry.isDir ? Boolean(isOpen) : undefined}
          aria-current={current ? "location" : undefined}
          className="flex w-full items-center gap-1.5 rounded-md py-1 pr-2 text-left hover:bg-accent aria-[current=location]:bg-accent"
          style={style}
          onClick={() => (node.entry.isDir ? onToggle(path) : onOpen(node.entry.path))}
          data-testid="project-file-row"
          data-path={node.entry.path}
        >
          {node.entry.isDir ? (
            <>
              <Chevron className="size-3.5 shrink-0 text-muted-foreground" aria-hidden="true" />
              <FolderIcon className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
            </>
          ) : (
            <>
              <span className="size-3.5 shrink-0" />
              <FileIcon name={node.entry.name} />
            </>
          )}
          <span className="min-w-0 flex-1 truncate">{node.name}</span>
          <span className="agent-text-meta shrink-0 text-muted-foreground">
            {node.entry.isDir ? (node.fileCount > 0 ? node.fileCount : "") : formatFileSize(node.entry.size)}
          </span>
        </button>
        {isOpen ? (
          node.children.length === 0 ? (
            <p className="py-1 text-muted-foreground" style={{ paddingLeft: 8 + 12 * (node.depth + 1) }}>
              {t("agent.desktop.workspaceEmpty")}
            </p>
          ) : (
            <TreeRows nodes={node.children} open={open} focused={focused} onToggle={onToggle} onOpen={onOpen} />
          )
        ) : null}
      </div>
    );
  });
}

/** The "files" view while no project is selected: the projects to open. */
export function ProjectFoldersPanel({
  titleBarActions,
  projects,
  inspector = null,
  onOpenProject,
}: {
  titleBarActions?: ReactNode;
  projects: ProjectRecord[];
  /** A file whose edit outlived its project, below the list. */
  inspector?: InspectorSlot | null;
  onOpenProject(project: ProjectRecord): void;
}) {
  const { t } = useTranslation();
  return (
    <section className="flex h-full min-h-0 flex-col" data-testid="right-panel" data-panel="files">
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">{t("agent.desktop.fileOverviewTitle")}</h2>
        {titleBarActions}
      </DragRegion>
      <InspectorSplit inspector={inspector} jsonPreviewMode={inspector?.editableJson ? "editor" : "viewer"}>
        <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3 text-sm">
          {projects.length === 0 ? (
            <p className="py-1.5 text-muted-foreground">{t("agent.desktop.projectFoldersEmpty")}</p>
          ) : (
            <ProjectPickerList projects={projects} onOpenProject={onOpenProject} />
          )}
        </div>
      </InspectorSplit>
    </section>
  );
}

/** The projects as buttons that open them. */
export function ProjectPickerList({
  projects,
  onOpenProject,
}: {
  projects: ProjectRecord[];
  onOpenProject(project: ProjectRecord): void;
}) {
  return (
    <ul className="flex flex-col gap-0.5" data-testid="panel-project-picker">
      {projects.map((p) => (
        <li key={p.id}>
          <button
            type="button"
            className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent"
            onClick={() => onOpenProject(p)}
          >
            <FolderOpen className="size-4 shrink-0 text-muted-foreground" />
            <span className="truncate">{p.name}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
