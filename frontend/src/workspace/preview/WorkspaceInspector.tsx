import { FileText, Film, FolderOpen, Image as ImageIcon, Music, Save, Search, X } from "lucide-react";
import { useEffect, useMemo, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { nativeErrorText } from "../../shared/lib/nativeRefusals";
import type { WorkspaceFilePreview } from "../../bridge";
import { FindInFileBar } from "./FindInFileBar";
import { matchScrollTop, type TextMatch } from "./findInFile";
import { formatCreatedAt, formatFileSize, isJsonFilePath, isMediaKind, previewKindOf } from "./fileKinds";
import { JsonCodeEditor } from "./JsonCodeEditor";
import { JsonPreviewViewer } from "./JsonPreviewViewer";
import { formatJsonText } from "../../shared/lib/jsonLayout";
import type { InspectorResizeHandleProps } from "../../shared/ui/useInspectorResize";
import { useFindInFile } from "./useFindInFile";
import { useJsonDocument } from "./useJsonDocument";
import { WorkspaceMediaPreview } from "./WorkspaceMediaPreview";
import { decodeText } from "../../shared/lib/textForm";
import { IconButton } from "../../shared/ui/IconButton";
import { Tooltip } from "../../shared/ui/Tooltip";

export interface WorkspaceInspectorProps {
  project: { path: string };
  preview: WorkspaceFilePreview | null;
  previewContent: string;
  error?: string;
  isLoading: boolean;
  layout?: "overlay" | "embedded";
  jsonPreviewMode?: "editor" | "viewer";
  resizeHandleProps?: InspectorResizeHandleProps;
  onPreviewContentChange(text: string): void;
  onSaveFile(): void;
  onOpenFolder(): void;
  onClose(): void;
}

const searchNothing = async (): Promise<TextMatch[]> => [];

const KIND_ICONS: Record<string, typeof FileText> = { image: ImageIcon, video: Film, audio: Music };

/** What a workspace file's record allows in the inspector. */
export function inspectorModes(
  preview: Pick<WorkspaceFilePreview, "path" | "previewKind" | "editable" | "content">,
  previewContent: string,
  jsonPreviewMode: "editor" | "viewer",
) {
  const kind = previewKindOf(preview);
  const json = isJsonFilePath(preview.path);
  const jsonViewer = json && jsonPreviewMode === "viewer";
  const jsonEditor = json && jsonPreviewMode === "editor";
  const editable = !isMediaKind(kind) && !jsonViewer && preview.editable !== false;
  return {
    kind,
    jsonViewer,
    jsonEditor,
    editable,
    dirty: editable && previewContent !== decodeText(preview.content),
    searchable: !isMediaKind(kind),
  };
}

/** The open workspace file: text and JSON editors, the JSON viewer, media, find-in-file and saving. */
export function WorkspaceInspector({
  project,
  preview,
  previewContent,
  error = "",
  isLoading,
  layout = "overlay",
  jsonPreviewMode = "editor",
  resizeHandleProps,
  onPreviewContentChange,
  onSaveFile,
  onOpenFolder,
  onClose,
}: WorkspaceInspectorProps) {
  const { t, i18n } = useTranslation();
  const modes = preview ? inspectorModes(preview, previewContent, jsonPreviewMode) : null;
  const jsonDocument = useJsonDocument(previewContent, modes?.jsonViewer ?? false);
  const jsonEditorText = useMemo(
    () => (modes?.jsonEditor ? formatJsonText(previewContent) : null),
    [modes?.jsonEditor, previewContent],
  );
  // The viewer's document is searched where its formatted text is held.
  const find = useFindInFile(
    preview?.path ?? "",
    modes?.searchable && !modes.jsonViewer ? (jsonEditorText ?? previewContent) : "",
    modes?.jsonViewer ? (jsonDocument?.find ?? searchNothing) : undefined,
  );
  const textArea = useRef<HTMLTextAreaElement>(null);
  const matchRefs = useMemo<(HTMLElement | null)[]>(() => [], []);

  // Shows the active match in a text area: selected, its line a third from the top.
  const activeMatch = find.matches[find.active];
  useEffect(() => {
    const area = textArea.current;
    if (!find.isOpen || !activeMatch || !area) return;
    area.focus({ preventScroll: true });
    area.setSelectionRange(activeMatch.start, activeMatch.end);
    const lineHeight = parseFloat(getComputedStyle(area).lineHeight) || 20;
    area.scrollTop = matchScrollTop(area.value, activeMatch, lineHeight, area.clientHeight);
    find.inputRef.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs when the active match moves
  }, [activeMatch, find.isOpen]);

  if (!preview && !error) return null;
  const Icon = KIND_ICONS[modes?.kind ?? ""] ?? FileText;
  const searchable = modes?.searchable ?? false;
  const embedded = layout === "embedded";

  let body: ReactNode;
  if (!preview || !modes) {
    body = <p className="m-auto p-4 text-muted-foreground">{t("agent.desktop.workspacePreviewEmpty")}</p>;
  } else if (modes.kind === "image" || modes.kind === "video" || modes.kind === "audio") {
    body = (
      <WorkspaceMediaPreview
        kind={modes.kind}
        label={preview.path}
        source={{ ...preview, projectPath: project.path, dataUrl: preview.mediaDataUrl }}
      />
    );
  } else if (modes.jsonViewer && jsonDocument === null) {
    body = <p className="m-auto p-4 text-muted-foreground">{t("common.loading")}</p>;
  } else if (modes.jsonViewer) {
    body = (
      <JsonPreviewViewer
        value={previewContent}
        document={jsonDocument ?? undefined}
        label={t("agent.desktop.workspaceFileContent")}
        searchMatches={find.isOpen ? find.matches : undefined}
        activeSearchMatchIndex={find.active}
        searchMatchRefs={matchRefs}
      />
    );
  } else if (modes.jsonEditor) {
    body = (
      <JsonCodeEditor
        ref={textArea}
        label={t("agent.desktop.workspaceFileContent")}
        value={previewContent}
        readOnly={!modes.editable}
        onChange={onPreviewContentChange}
      />
    );
  } else {
    body = (
      <textarea
        ref={textArea}
        className="min-h-0 flex-1 resize-none rounded-md border border-border bg-background p-3 font-mono text-xs leading-5 outline-none focus:ring-1 focus:ring-ring"
        aria-label={t("agent.desktop.workspaceFileContent")}
        spellCheck={false}
        readOnly={!modes.editable}
        value={previewContent}
        onChange={(event) => onPreviewContentChange(event.target.value)}
        data-testid="workspace-inspector-text"
      />
    );
  }

  const details = preview
    ? [
        formatFileSize(preview.size),
        preview.createdAt
          ? t("agent.desktop.workspaceFileCreatedAt", { date: formatCreatedAt(preview.createdAt, i18n.language) })
          : "",
      ]
        .filter(Boolean)
        .join(" · ")
    : "";

  return (
    <section
      className={
        embedded
          ? "relative flex min-h-0 flex-col border-t border-border bg-card text-card-foreground"
          : "absolute inset-x-0 bottom-0 z-20 flex h-[60%] min-h-0 flex-col border-t border-border bg-card text-card-foreground shadow-[0_-8px_24px_rgba(0,0,0,0.12)]"
      }
      aria-label={t("agent.desktop.workspaceInspector")}
      data-testid="workspace-inspector"
      data-layout={layout}
      onKeyDown={(event) => {
        if (searchable && (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "f") {
          event.preventDefault();
          find.open();
        }
      }}
    >
      {embedded && resizeHandleProps ? (
        <div
          role="separator"
          aria-orientation="horizontal"
          aria-label={t("agent.desktop.workspaceInspectorResize")}
          aria-valuenow={resizeHandleProps.heightPercent}
          aria-valuemin={resizeHandleProps.minHeightPercent}
          aria-valuemax={resizeHandleProps.maxHeightPercent}
          tabIndex={0}
          className="absolute inset-x-0 -top-1 z-10 h-2 cursor-row-resize hover:bg-ring/30 focus-visible:bg-ring/40 focus-visible:outline-none"
          data-testid="workspace-inspector-resize-edge"
          onPointerDown={resizeHandleProps.onPointerDown}
          onPointerMove={resizeHandleProps.onPointerMove}
          onPointerUp={resizeHandleProps.onPointerUp}
          onPointerCancel={resizeHandleProps.onPointerCancel}
          onKeyDown={resizeHandleProps.onKeyDown}
        />
      ) : null}
      <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-3">
        <Icon className="size-4 text-muted-foreground" aria-hidden="true" />
        <h3 className="flex-1 text-sm font-medium">{t("agent.desktop.workspaceInspector")}</h3>
        <IconButton label={t("common.close")} onClick={onClose} data-testid="workspace-inspector-close">
          <X className="size-4" />
        </IconButton>
      </div>
      <div className="flex shrink-0 flex-wrap items-center gap-x-3 gap-y-1 px-3 py-2">
        {/* The path keeps a readable width; in a narrow panel the actions move to their own line. */}
        <div className="min-w-0 flex-[1_1_12rem]">
          <Tooltip label={preview?.path}>
            <p className="truncate font-mono text-xs" data-testid="workspace-inspector-path">
              {preview?.path ?? t("agent.desktop.workspacePreview")}
            </p>
          </Tooltip>
          {details ? <p className="text-xs text-muted-foreground">{details}</p> : null}
        </div>
        {preview && modes ? (
          <div className="flex items-center gap-1 text-xs">
            <span
              className="rounded bg-muted px-1.5 py-0.5 text-muted-foreground"
              data-testid="workspace-inspector-mode"
            >
              {modes.editable ? t("agent.desktop.workspaceEditable") : t("agent.desktop.workspaceReadOnly")}
            </span>
            {searchable ? (
              <IconButton
                label={t("agent.desktop.workspaceSearchOpen")}
                className="rounded p-1 hover:bg-muted aria-pressed:bg-muted"
                aria-pressed={find.isOpen}
                onClick={() => (find.isOpen ? find.close() : find.open())}
              >
                <Search className="size-4" />
              </IconButton>
            ) : null}
            <button
              type="button"
              className="flex items-center gap-1 rounded px-2 py-1 hover:bg-muted disabled:opacity-40"
              disabled={isLoading}
              onClick={onOpenFolder}
            >
              <FolderOpen className="size-3.5" />
              {t("agent.desktop.workspaceOpenFolder")}
            </button>
            {modes.editable ? (
              <button
                type="button"
                className="flex items-center gap-1 rounded bg-primary px-2 py-1 text-primary-foreground disabled:opacity-40"
                disabled={!modes.dirty || isLoading}
                onClick={onSaveFile}
                data-testid="workspace-inspector-save"
              >
                <Save className="size-3.5" />
                {t("agent.desktop.workspaceSaveFile")}
              </button>
            ) : null}
          </div>
        ) : null}
      </div>
      {find.isOpen && searchable ? <FindInFileBar find={find} /> : null}
      {preview?.notUtf8 ? (
        <p className="px-3 pb-2 text-xs text-muted-foreground" data-testid="workspace-inspector-not-utf8">
          {t("agent.desktop.workspaceNotUtf8")}
        </p>
      ) : null}
      {error ? (
        <p className="px-3 pb-2 text-xs text-destructive" role="alert" data-testid="workspace-inspector-error">
          {nativeErrorText(error, t)}
        </p>
      ) : null}
      <div className="flex min-h-0 flex-1 flex-col px-3 pb-3" data-testid="workspace-inspector-preview-body">
        {body}
      </div>
    </section>
  );
}
