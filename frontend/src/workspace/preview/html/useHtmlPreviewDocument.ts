import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf } from "../../../bridge";
import { projectClient } from "../../../bridge/projectClient";
import { isHtmlFilePath } from "../fileKinds";
import { projectRelativePath } from "./projectRelativePath";

/** A document to preview: markup from a reply, or a link to an HTML file of the project. */
export interface HtmlPreviewRequest {
  id: string;
  sourceMessageId: string;
  title: string;
  html?: string;
  path?: string;
}

export interface HtmlPreviewState extends HtmlPreviewRequest {
  isLoading: boolean;
  error: string;
}

/**
 * The desktop's one HTML preview document. Opening a linked file reads it
 * from the project; an answer that arrives after another document was opened
 * is dropped.
 */
export function useHtmlPreviewDocument(project: { id: string; path: string } | null) {
  const { t } = useTranslation();
  const [document, setDocument] = useState<HtmlPreviewState | null>(null);
  const shown = useRef<string | null>(null);

  const open = useCallback(
    (request: HtmlPreviewRequest) => {
      shown.current = request.id;
      const needsFile = request.html === undefined && Boolean(request.path);
      const base: HtmlPreviewState = { ...request, isLoading: needsFile, error: "" };
      if (!needsFile) return setDocument(base);
      const fail = (key: string) => setDocument({ ...base, isLoading: false, error: t(key) });
      if (!project) return fail("agent.desktop.htmlPreview.loadFailed");
      const relative = projectRelativePath(request.path ?? "", project.path);
      if (relative === null || !isHtmlFilePath(relative)) return fail("agent.desktop.htmlPreview.unsupportedPath");
      setDocument(base);
      projectClient.readWorkspaceFile(project.id, relative).then(
        (file) => {
          if (shown.current !== request.id) return;
          setDocument({
            ...base,
            isLoading: false,
            html: file.content,
            path: file.path,
            title: request.title || file.path,
          });
        },
        (error: unknown) => {
          if (shown.current !== request.id) return;
          toast.error(errorMessageOf(error));
          fail("agent.desktop.htmlPreview.loadFailed");
        },
      );
    },
    [project, t],
  );

  const close = useCallback(() => {
    shown.current = null;
    setDocument(null);
  }, []);

  return { document, open, close };
}
