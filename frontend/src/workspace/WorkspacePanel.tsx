import * as Tabs from "@radix-ui/react-tabs";
import { ArrowLeft, File, Folder, GitBranch, Upload } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { nativeErrorText } from "../shared/lib/nativeRefusals";
import type { ProjectRecord, WorkspaceEntry, WorkspaceGitStatus } from "../bridge";
import { uncheckedText } from "../shared/lib/textKeys";
import { DragRegion } from "../shared/ui/DragRegion";
import { InspectorSplit, type InspectorSlot } from "../shared/ui/InspectorSplit";
import { Spinner } from "../shared/ui/Spinner";
import type { ConversationArtifact } from "./conversationArtifacts";
import { hasHiddenSegment } from "./workspaceRecords";

const GIT_ROWS = 8;

export interface WorkspacePanelProps {
  project: ProjectRecord;
  titleBarActions?: ReactNode;
  entries: WorkspaceEntry[];
  currentPath: string;
  /** The open file, marked in the list. */
  openPath?: string | null;
  gitStatus: WorkspaceGitStatus | null;
  artifacts: ConversationArtifact[];
  isLoading: boolean;
  error: string;
  /** The open file, whose inspector shows below the list. */
  inspector?: InspectorSlot | null;
  onOpenEntry(entry: WorkspaceEntry): void;
  onBack(): void;
  onOpenArtifact(path: string): void;
  onUploadFile(): void;
}

const ROW = "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent";

/** The workbench of a plain project: git summary, then the current folder or the conversation's artifacts. */
export function WorkspacePanel(props: WorkspacePanelProps) {
  const { t } = useTranslation();
  const { project, currentPath, isLoading, error, inspector } = props;
  return (
    <section
      aria-label={t("agent.desktop.workspacePanel")}
      className="flex h-full min-h-0 flex-col"
      data-testid="workspace-panel"
      data-open-path={props.openPath ?? ""}
    >
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">{t("agent.desktop.workbenchTitle")}</h2>
        {props.titleBarActions}
      </DragRegion>
      <div className="flex shrink-0 flex-col gap-0.5 px-3 pb-2 text-sm">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium">{project.name}</span>
          {isLoading ? <Spinner className="size-3.5 text-muted-foreground" /> : null}
        </div>
        <span className="agent-text-meta truncate text-muted-foreground" data-testid="workspace-current-path">
          {currentPath || project.path}
        </span>
      </div>
      <GitBlock status={props.gitStatus} />
      {error ? (
        <p className="mx-3 mb-2 rounded-md bg-destructive/10 px-2 py-1.5 text-sm text-destructive" role="alert">
          {nativeErrorText(error, t)}
        </p>
      ) : null}
      <InspectorSplit inspector={inspector ?? null} jsonPreviewMode="viewer">
        <Tabs.Root defaultValue="files" className="flex min-h-0 flex-1 flex-col text-sm">
          <Tabs.List className="mx-3 flex shrink-0 gap-1 border-b border-border">
            {(["files", "artifacts"] as const).map((tab) => (
              <Tabs.Trigger
                key={tab}
                value={tab}
                className="border-b-2 border-transparent px-2 py-1.5 text-muted-foreground data-[state=active]:border-primary data-[state=active]:text-foreground"
              >
                {t(tab === "files" ? "agent.desktop.workspaceFiles" : "agent.desktop.workspaceArtifacts")}
              </Tabs.Trigger>
            ))}
          </Tabs.List>
          <Tabs.Content
            value="files"
            className="min-h-0 flex-1 overflow-y-auto px-3 py-2"
            data-testid="workspace-files"
          >
            <FileList {...props} />
          </Tabs.Content>
          <Tabs.Content value="artifacts" className="min-h-0 flex-1 overflow-y-auto px-3 py-2">
            <ArtifactList artifacts={props.artifacts} onOpen={props.onOpenArtifact} />
          </Tabs.Content>
        </Tabs.Root>
      </InspectorSplit>
    </section>
  );
}

function GitBlock({ status }: { status: WorkspaceGitStatus | null }) {
  const { t } = useTranslation();
  if (!status?.isRepo)
    return (
      <p className="agent-text-meta mx-3 mb-2 text-muted-foreground" data-testid="workspace-git">
        {t("agent.desktop.workspaceGitUnavailable")}
      </p>
    );
  const shown = status.entries.filter((e) => !hasHiddenSegment(e.path));
  return (
    <div className="mx-3 mb-2 flex flex-col gap-1 text-sm" data-testid="workspace-git">
      <div className="flex items-center gap-2">
        <GitBranch className="size-3.5 text-muted-foreground" aria-hidden="true" />
        <span className="truncate">{status.branch ?? t("agent.desktop.workspaceGitDetached")}</span>
        <span className="agent-text-meta rounded bg-muted px-1.5 py-0.5" data-testid="workspace-git-badge">
          {shown.length === 0
            ? t("agent.desktop.workspaceGitClean")
            : t("agent.desktop.workspaceGitChanged", { count: shown.length })}
        </span>
      </div>
      {shown.length > 0 ? (
        <div className="agent-text-meta grid grid-cols-[auto_minmax(0,1fr)] gap-x-2 font-mono">
          {shown.slice(0, GIT_ROWS).map((e) => (
            <div key={e.path} className="contents" data-testid="workspace-git-row">
              <span className="text-muted-foreground">{e.status}</span>
              <span className="truncate">{e.path}</span>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function FileList({
  entries,
  currentPath,
  openPath,
  isLoading,
  onOpenEntry,
  onBack,
  onUploadFile,
}: WorkspacePanelProps) {
  const { t } = useTranslation();
  const shown = entries.filter((e) => !e.name.startsWith(".") && !hasHiddenSegment(e.path));
  return (
    <>
      <div className="mb-1 flex gap-1">
        <button
          type="button"
          className="flex items-center gap-1 rounded-md px-2 py-1 hover:bg-accent disabled:opacity-40"
          disabled={currentPath === ""}
          onClick={onBack}
        >
          <ArrowLeft className="size-3.5" aria-hidden="true" />
          {t("agent.desktop.workspaceBack")}
        </button>
        <button
          type="button"
          className="flex items-center gap-1 rounded-md px-2 py-1 hover:bg-accent disabled:opacity-40"
          disabled={isLoading}
          onClick={onUploadFile}
        >
          <Upload className="size-3.5" aria-hidden="true" />
          {t("agent.desktop.workspaceUploadFile")}
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="px-2 py-1.5 text-muted-foreground">
          {isLoading ? t("common.loading") : t("agent.desktop.workspaceEmpty")}
        </p>
      ) : (
        <ul className="flex flex-col gap-0.5">
          {shown.map((entry) => {
            const Icon = entry.isDir ? Folder : File;
            return (
              <li key={entry.path}>
                <button
                  type="button"
                  className={`${ROW} aria-[current=true]:bg-accent`}
                  aria-current={entry.path === openPath ? true : undefined}
                  onClick={() => onOpenEntry(entry)}
                  data-testid="workspace-entry"
                >
                  <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
                  <span className="truncate">{entry.name}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}

function ArtifactList({ artifacts, onOpen }: { artifacts: ConversationArtifact[]; onOpen(path: string): void }) {
  const { t } = useTranslation();
  if (artifacts.length === 0)
    return <p className="px-2 py-1.5 text-muted-foreground">{t("agent.desktop.workspaceNoArtifacts")}</p>;
  return (
    <ul className="flex flex-col gap-0.5">
      {artifacts.map((a) => (
        <li key={a.path}>
          <button type="button" className={ROW} onClick={() => onOpen(a.path)}>
            {a.projectTypeLabel ? (
              <span className="agent-text-meta shrink-0 rounded bg-muted px-1.5 py-0.5">
                {uncheckedText(t, a.projectTypeLabel)}
              </span>
            ) : null}
            <span className="min-w-0 flex-1 truncate">{a.label}</span>
            {a.kind ? <span className="agent-text-meta shrink-0 text-muted-foreground">{a.kind}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  );
}
