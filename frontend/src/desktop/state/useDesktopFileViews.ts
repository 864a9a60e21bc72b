import { useEffect, useMemo } from "react";
import type { MessageTextActions } from "../../chat/render/MessageText";
import { useHtmlPreviewDocument } from "../../workspace/preview/html/useHtmlPreviewDocument";
import { useWorkspaceFile } from "../../workspace/preview/useWorkspaceFile";

/**
 * The files the desktop opens for the current project: a workspace file in
 * the inspector (`onOpenFile`, also what panels call) and an HTML preview
 * from a reply. Another conversation drops the HTML document.
 */
export function useDesktopFileViews(project: { id: string; path: string } | null, conversationId: string | null) {
  const openedFile = useWorkspaceFile(project);
  const htmlPreview = useHtmlPreviewDocument(project);
  const { close: closeHtml } = htmlPreview;
  const { openFile, close: closeFile } = openedFile;
  useEffect(() => closeHtml(), [conversationId, closeHtml]);
  useEffect(() => closeFile(), [project?.id, closeFile]);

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
  return { openedFile, onOpenFile: openFile, htmlPreview, messageActions };
}
