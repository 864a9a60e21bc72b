import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { Translate } from "../../shared/lib/textKeys";
import { projectGoneRefusal } from "../../shared/lib/unsavedEdits";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { FileChangedQuestion } from "../../shared/ui/FileChangedQuestion";
import type { InspectorPlacement, InspectorSlot } from "../../shared/ui/InspectorSplit";
import { isJsonFilePath, isVideoGroupingPlanPath } from "./fileKinds";
import { LARGE_JSON_CHARS, LARGE_JSON_LINES } from "./JsonPreviewViewer";
import type { WorkspaceFileState } from "./useWorkspaceFile";
import { WorkspaceInspector } from "./WorkspaceInspector";

/**
 * The inspector of a file the desktop opened, with the confirmation of a
 * grouping save. JSON opens in the editor (or the mode the host panel
 * asks for), except a document too large to render in full, which opens in
 * the virtualised viewer. A workspace that lets only some files be edited
 * passes `editable`: the others open read-only, JSON among them in the viewer.
 */
export function OpenedWorkspaceFile({
  file,
  project,
  layout = "overlay",
  editable,
  jsonPreviewMode: requestedJsonMode = "editor",
  resizeHandleProps,
}: {
  file: WorkspaceFileState;
  project: { path: string } | null;
  layout?: "overlay" | "embedded";
  editable?(path: string): boolean;
} & Partial<InspectorPlacement>) {
  const { t } = useTranslation();
  const content = file.preview?.content ?? "";
  const path = file.preview?.path ?? "";
  const large = useMemo(() => {
    if (!isJsonFilePath(path)) return false;
    if (content.length >= LARGE_JSON_CHARS) return true;
    let lines = 1;
    for (let i = content.indexOf("\n"); i >= 0 && lines < LARGE_JSON_LINES; i = content.indexOf("\n", i + 1)) lines++;
    return lines >= LARGE_JSON_LINES;
  }, [path, content]);
  const readOnly = editable !== undefined && path !== "" && !editable(path);
  const jsonPreviewMode = large || readOnly ? "viewer" : requestedJsonMode;
  const preview = useMemo(
    () => (file.preview && readOnly ? { ...file.preview, editable: false } : file.preview),
    [file.preview, readOnly],
  );
  if (!project) return null;
  return (
    <>
      {file.orphaned && file.project ? (
        <p
          role="status"
          className="agent-text-meta border-t border-border px-3 py-2 text-destructive"
          data-testid="workspace-file-project-gone"
        >
          {projectGoneRefusal(file.project.id)(t as Translate)}
        </p>
      ) : null}
      <WorkspaceInspector
        project={project}
        preview={preview}
        previewContent={file.previewContent}
        layout={layout}
        error={file.error}
        isLoading={file.isLoading}
        jsonPreviewMode={jsonPreviewMode}
        resizeHandleProps={resizeHandleProps}
        onPreviewContentChange={file.setPreviewContent}
        onSaveFile={file.save}
        onOpenFolder={file.openFolder}
        onClose={file.close}
      />
      <ConfirmDialog
        isOpen={file.impact !== null}
        title={t("agent.desktop.workspaceGroupingVideoImpactTitle")}
        message={t("agent.desktop.workspaceGroupingVideoImpactMessage", {
          episode: file.impact?.episode ?? "",
          count: file.impact?.count ?? 0,
        })}
        confirmText={t("agent.desktop.workspaceGroupingVideoImpactConfirm")}
        disabled={file.isLoading}
        onConfirm={file.confirmImpact}
        onCancel={file.cancelImpact}
      />
      <FileChangedQuestion
        isOpen={file.conflict !== null}
        path={path}
        disabled={file.isLoading}
        onOverwrite={file.overwriteConflict}
        onReload={file.takeConflict}
        onKeepEditing={file.dismissConflict}
      />
      <ConfirmDialog
        isOpen={file.deleted}
        title={t("agent.desktop.fileDeletedTitle")}
        message={t("agent.desktop.fileDeletedMessage", { path })}
        confirmText={t("agent.desktop.fileDeletedRecreate")}
        cancelText={t("agent.desktop.fileConflictKeepEditing")}
        disabled={file.isLoading}
        onConfirm={file.recreateDeleted}
        onCancel={file.dismissDeleted}
      />
    </>
  );
}

/** The open file as a slot that a panel embeds, or null while nothing is open. */
export function openedFileSlot(file: WorkspaceFileState, project: { path: string } | null): InspectorSlot | null {
  if (!project || (file.preview === null && file.error === "")) return null;
  const path = file.preview?.path ?? "";
  return {
    path,
    editableJson: isVideoGroupingPlanPath(path),
    render: (placement) => <OpenedWorkspaceFile file={file} project={project} layout="embedded" {...placement} />,
  };
}
