// What the transcript's links do on the desktop: open the file in the side
// panel, show a folder in the file tree, open a workflow canvas, copy the
// file's absolute path or show it in the system file browser. A link the
// current index does not know is resolved again against a fresh index in the
// background, so a file the agent has just written still opens.
import { useLayoutEffect, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  frontendLogger,
  type ProjectRecord,
  type WorkspaceEntry,
  type WorkspaceFilePreview,
} from "../bridge";
import { projectClient } from "../bridge/projectClient";
import { MANIFEST_PATH } from "../shared/lib/attachmentManifestShape";
import { copyTextToClipboard } from "../shared/lib/clipboard";
import { extensionOf, fileKindOfName, isMediaKind } from "../shared/lib/fileKinds";
import { isPreviewableWorkspacePath } from "../shared/lib/workspacePaths";
import { findAttachmentMediaPath, manifestCandidates, type MediaCandidate } from "./attachmentMedia";
import { indexProjectFiles } from "./projectIndex";
import {
  isRedrawResultFolderPath,
  redrawLinkCanvasOption,
  resolveWorkspaceLink,
  workspaceLinkPath,
  type WorkspaceLinkTarget,
} from "./workspaceLinks";
import { shownError } from "../shared/lib/nativeRefusals";

export const CANVAS_LINK = "mirevak://canvas/target-assets";

export interface WorkspaceLinkContext {
  project: ProjectRecord | null;
  workflow: "drama" | "redraw" | null;
  /** The selected project's index as the panels have it. */
  index: readonly WorkspaceEntry[];
  conversationId: string | null;
  /** The composer's and the conversation's attachments. */
  mediaCandidates(): MediaCandidate[];
  openFile(projectId: string, path: string): void;
  showPreview(preview: WorkspaceFilePreview): void;
  /** Shows the file tree with this path focused. */
  focusFiles(path: string): void;
  /** Shows the panel a preview opens in: the tree (focused) for redraw, else the workbench. */
  showPreviewPanel(path: string): void;
  /** Opens a workflow canvas: "assets", "episode:epNN". */
  openCanvas(option: string): void;
  reloadIndexSilently(projectId: string): void;
}

const MIME_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  mp4: "video/mp4",
  mov: "video/quicktime",
  webm: "video/webm",
  m4v: "video/mp4",
  mp3: "audio/mpeg",
  wav: "audio/wav",
  m4a: "audio/mp4",
  aac: "audio/aac",
  ogg: "audio/ogg",
};

export function useWorkspaceLinkActions(context: WorkspaceLinkContext) {
  const { t } = useTranslation();
  // The handlers act through the latest render's callbacks.
  const live = useRef(context);
  useLayoutEffect(() => {
    live.current = context;
  });
  const { project, workflow, index, conversationId } = context;
  return useMemo(() => {
    const act = () => live.current;
    const workflowProject = workflow !== null;
    const relative = (link: string) => (project ? workspaceLinkPath(link, project.path) : "");
    const resolveNow = (link: string): WorkspaceLinkTarget | null => {
      if (!project) return null;
      const resolution = resolveWorkspaceLink(relative(link), project.path, index);
      return resolution.kind === "target" ? resolution.target : null;
    };
    const failed = (error: string) => toast.error(t("agent.desktop.workspaceFileLoadFailed", { error }));

    async function resolveAfterRefresh(p: ProjectRecord, link: string, path: string) {
      if (path) {
        const fresh = await indexProjectFiles(p.id);
        const resolution = resolveWorkspaceLink(path, p.path, fresh);
        if (resolution.kind === "target") {
          const { target } = resolution;
          if (target.kind === "files") act().focusFiles(target.workspacePath);
          else {
            if (workflow === "redraw") act().focusFiles(target.workspacePath);
            act().openFile(p.id, target.workspacePath);
          }
          act().reloadIndexSilently(p.id);
          return;
        }
        const mediaPath = await findMedia(p, link, path);
        if (mediaPath) return showMedia(mediaPath, path);
        if (resolution.kind === "ambiguous") {
          toast.error(t("agent.desktop.workspaceAmbiguousFileName", { path }));
          return;
        }
        const first = path.split("/")[0].toLowerCase();
        const holdsFirst = fresh.some((e) => e.path.replace(/\\/g, "/").split("/")[0].toLowerCase() === first);
        if (path.includes("/") && isPreviewableWorkspacePath(path)) {
          if (holdsFirst) act().openFile(p.id, path);
          else failed(path);
          return;
        }
        if (isRedrawResultFolderPath(path) && holdsFirst) {
          act().focusFiles(path);
          act().reloadIndexSilently(p.id);
          return;
        }
        failed(path);
        return;
      }
      const mediaPath = await findMedia(p, link, path);
      if (mediaPath) return showMedia(mediaPath, path);
      failed(link);
    }

    async function findMedia(p: ProjectRecord, link: string, path: string) {
      let manifest: string | null;
      try {
        manifest = (await projectClient.readWorkspaceFile(p.id, MANIFEST_PATH)).content;
      } catch {
        manifest = null;
      }
      const candidates = [...act().mediaCandidates(), ...manifestCandidates(manifest)];
      return findAttachmentMediaPath(link, path, candidates, conversationId);
    }

    async function showMedia(mediaPath: string, path: string) {
      const metadata = await projectClient.getLocalFileMetadata(mediaPath);
      if (metadata.isDir) throw new Error(t("agent.desktop.workspacePathNotFile", { path: mediaPath }));
      await projectClient.allowAssetFile(mediaPath);
      const kind = fileKindOfName(mediaPath);
      act().showPreview({
        path: path || metadata.name,
        content: "",
        size: metadata.size ?? 0,
        createdAt: metadata.createdAt,
        modifiedAt: metadata.modifiedAt,
        previewKind: isMediaKind(kind) ? kind : "video",
        editable: false,
        mediaPath: metadata.path || mediaPath,
        ...(MIME_TYPES[extensionOf(mediaPath)] ? { mimeType: MIME_TYPES[extensionOf(mediaPath)] } : {}),
      });
    }

    return {
      isWorkspaceLink(link: string): boolean {
        if (!project) return false;
        if (link === CANVAS_LINK) return workflowProject;
        const path = relative(link);
        if (resolveNow(link) || isPreviewableWorkspacePath(path)) return true;
        return workflow === "redraw" && redrawLinkCanvasOption(path) !== "";
      },
      onOpenWorkspaceLink(link: string): boolean {
        if (!project) return false;
        if (link === CANVAS_LINK) {
          if (!workflowProject) return false;
          act().openCanvas("assets");
          return true;
        }
        const target = resolveNow(link);
        if (target) {
          if (target.kind === "files") act().focusFiles(target.workspacePath);
          else {
            act().showPreviewPanel(target.workspacePath);
            act().openFile(project.id, target.workspacePath);
          }
          return true;
        }
        const path = relative(link);
        const previewable = isPreviewableWorkspacePath(path);
        const resultFolder = isRedrawResultFolderPath(path);
        const option = workflow === "redraw" && !previewable && !resultFolder ? redrawLinkCanvasOption(path) : "";
        if (option) {
          act().openCanvas(option);
          return true;
        }
        const media = isMediaKind(fileKindOfName(link.split(/[?#]/)[0]));
        if ((path === "" || (!previewable && !resultFolder)) && !media) return false;
        act().showPreviewPanel(path);
        resolveAfterRefresh(project, link, path).catch((failure) => {
          frontendLogger.error("[AgentDesktopPage] Failed to resolve workspace link after refresh", failure);
          failed(errorMessageOf(failure));
        });
        return true;
      },
      onCopyWorkspaceLinkPath(link: string): boolean {
        const target = resolveNow(link);
        if (!target) return false;
        copyTextToClipboard(target.absolutePath).then(
          () => toast.success(t("agent.desktop.workspaceLinkPathCopied")),
          (failure) => {
            frontendLogger.error("[AgentDesktopPage] Failed to copy workspace link path", failure);
            toast.error(t("agent.desktop.workspaceLinkPathCopyFailed", { error: shownError(failure, t) }));
          },
        );
        return true;
      },
      onOpenWorkspaceLinkFolder(link: string): boolean {
        const target = resolveNow(link);
        if (!target || !project) return false;
        projectClient
          .openWorkspacePathFolder({ projectId: project.id, path: target.workspacePath })
          .catch((failure) => {
            frontendLogger.error("[AgentDesktopPage] Failed to open workspace link folder", failure);
            toast.error(t("agent.desktop.workspaceLinkFolderOpenFailed", { error: shownError(failure, t) }));
          });
        return true;
      },
    };
  }, [project, workflow, index, conversationId, t]);
}
