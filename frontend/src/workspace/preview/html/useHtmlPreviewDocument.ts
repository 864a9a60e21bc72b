import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceFilePreview } from "../../../bridge";
import type { TextKey } from "../../../shared/lib/textKeys";
import { workspaceLinkPath } from "../../workspaceLinks";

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

/** A project file read that shows its own failure and answers null then. */
export type ProjectFileReader = (projectId: string, path: string) => Promise<WorkspaceFilePreview | null>;

/** A link's project-relative path when it names an .html file inside the project; null otherwise. */
export function projectHtmlPath(link: string, projectPath: string): string | null {
  const relative = workspaceLinkPath(link, projectPath).replace(/^\.\//, "");
  if (relative === "" || relative.split("/").includes("..")) return null;
  return relative.toLowerCase().endsWith(".html") ? relative : null;
}

/**
 * The desktop's one HTML preview document. Opening a linked file reads it
 * from the project (`readFile` shows a failed read); an answer that arrives
 * after another document was opened is dropped.
 */
export function useHtmlPreviewDocument(project: { id: string; path: string } | null, readFile: ProjectFileReader) {
  const { t } = useTranslation();
  const [document, setDocument] = useState<HtmlPreviewState | null>(null);
  const shown = useRef<string | null>(null);

  const open = useCallback(
    (request: HtmlPreviewRequest) => {
      shown.current = request.id;
      const needsFile = request.html === undefined && Boolean(request.path);
      const base: HtmlPreviewState = { ...request, isLoading: needsFile, error: "" };
      if (!needsFile) return setDocument(base);
      const fail = (key: Extract<TextKey, `agent.desktop.htmlPreview.${string}`>) =>
        setDocument({ ...base, isLoading: false, error: t(key) });
      if (!project) return fail("agent.desktop.htmlPreview.loadFailed");
      const relative = projectHtmlPath(request.path ?? "", project.path);
      if (relative === null) return fail("agent.desktop.htmlPreview.unsupportedPath");
      setDocument(base);
      void readFile(project.id, relative).then((file) => {
        if (shown.current !== request.id) return;
        if (!file) return fail("agent.desktop.htmlPreview.loadFailed");
        setDocument({
          ...base,
          isLoading: false,
          html: file.content,
          path: file.path,
          title: request.title || file.path,
        });
      });
    },
    [project, readFile, t],
  );

  const close = useCallback(() => {
    shown.current = null;
    setDocument(null);
  }, []);

  return { document, open, close };
}
