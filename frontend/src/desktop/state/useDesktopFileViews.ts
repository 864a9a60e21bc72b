import { useCallback, useEffect, useMemo } from "react";
import type { MessageTextActions } from "../../chat/render/MessageText";
import { useHtmlPreviewDocument, type HtmlPreviewRequest } from "../../workspace/preview/html/useHtmlPreviewDocument";
import type { WorkspaceFilePreview } from "../../bridge";
import { openedFileSlot } from "../../workspace/preview/OpenedWorkspaceFile";
import { useWorkspaceFile } from "../../workspace/preview/useWorkspaceFile";
import type { WorkspacePanelHook } from "../../workspace/useWorkspacePanel";

/**
 * The files the desktop opens for the current project: a workspace file in
 * the inspector (`onOpenFile`, also what panels call), which the right
 * panel embeds (`inspector`; opening a file shows such a panel), and an
 * HTML preview from a reply, shown in the right panel. Closing it, or
 * another conversation, drops the HTML document and its panel.
 */
export function useDesktopFileViews(
  project: { id: string; path: string } | null,
  conversationId: string | null,
  panels: { htmlPreviewPanel: { show(): void; close(): void }; showFilePanel(): void; showFiles(): void },
  workspacePanel: WorkspacePanelHook,
) {
  const { htmlPreviewPanel: htmlPanel, showFilePanel, showFiles } = panels;
  const { loadWorkspaceIndex, loadGitStatus, readWorkspaceFilePath } = workspacePanel;
  const projectId = project?.id ?? null;
  // A save changed the project: the panels' index and git summary follow quietly.
  const onSaved = useCallback(() => {
    if (!projectId) return;
    void loadWorkspaceIndex(projectId, { silent: true });
    void loadGitStatus(projectId, { silent: true });
  }, [projectId, loadWorkspaceIndex, loadGitStatus]);
  const openedFile = useWorkspaceFile(project, workspacePanel, onSaved);
  const document = useHtmlPreviewDocument(project, readWorkspaceFilePath);
  const { open: openDocument, close: dropDocument } = document;
  const { openFile: readFile, showFile: showRecord } = openedFile;
  const openFile = useCallback(
    (path: string) => {
      readFile(path);
      showFilePanel();
    },
    [readFile, showFilePanel],
  );
  const showFile = useCallback(
    (file: WorkspaceFilePreview) => {
      showRecord(file);
      showFilePanel();
    },
    [showRecord, showFilePanel],
  );
  const htmlPreview = useMemo(
    () => ({
      document: document.document,
      open: (request: HtmlPreviewRequest) => {
        openDocument(request);
        htmlPanel.show();
      },
      close: () => {
        dropDocument();
        htmlPanel.close();
      },
    }),
    [document.document, openDocument, dropDocument, htmlPanel],
  );
  const { close: closeHtml } = htmlPreview;
  useEffect(() => closeHtml(), [conversationId]); // eslint-disable-line react-hooks/exhaustive-deps -- on a new conversation only
  // An edit that outlived its project stays in sight, where the user can copy from it or let it go.
  const { orphaned } = openedFile;
  useEffect(() => {
    if (orphaned) showFiles();
  }, [orphaned, showFiles]);

  const messageActions = useMemo<MessageTextActions>(
    () => ({
      onOpenHtmlPreview: htmlPreview.open,
      onOpenWorkspaceLink: (path) => {
        if (!project) return false;
        openFile(path);
        return true;
      },
    }),
    [htmlPreview.open, openFile, project],
  );
  return {
    openedFile,
    inspector: openedFileSlot(openedFile, openedFile.project),
    onOpenFile: openFile,
    onShowFile: showFile,
    htmlPreview,
    messageActions,
  };
}
