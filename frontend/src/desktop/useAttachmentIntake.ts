import { useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, listenEvent, type ProjectRecord } from "../bridge";
import { folderReference, mergeAttachments, type ChatAttachment } from "../chat/attachments/attachmentKinds";
import {
  composerPlaceOf,
  dropLandsOnComposer,
  dropPathKey,
  freshDropPaths,
  NATIVE_FILE_DROP_EVENT,
  nativeDropsAvailable,
  readNativeDrop,
} from "../chat/attachments/nativeDrops";
import { takeInBrowserFile, takeInDroppedPath, takeInFile, type IntakeTarget } from "../chat/attachments/takeInFile";
import { defaultAttachmentProject } from "./attachmentProject";
import { projectWorkflowOf } from "./projectTypes";
import { shownError } from "../shared/lib/nativeRefusals";

/**
 * The composer's attachments and how they come in: the file and folder
 * pickers, files dragged from the desktop onto the composer, and files pasted
 * into the prompt (or dropped on the page where the host does not hand drops
 * over as paths). Every file lives inside the target project, which is made
 * when there is none.
 */
export function useAttachmentIntake({
  currentProject,
  projects,
  conversationId,
  composerRef,
  onUseProject,
}: {
  currentProject: ProjectRecord | null;
  projects: ProjectRecord[];
  conversationId: string | null;
  /** The composer, where a desktop drop has to land. */
  composerRef: RefObject<HTMLElement | null>;
  /** The project the attachments went to, when it was not the current one. */
  onUseProject(project: ProjectRecord): void;
}) {
  const { t } = useTranslation();
  const [attachments, setAttachments] = useState<ChatAttachment[]>([]);
  const dramaWorkspaceReady = useRef(new Set<string>());
  const pathsTakingIn = useRef(new Set<string>());
  // Files that come in together wait for one default project rather than each making its own.
  const ensuring = useRef<Promise<ProjectRecord | null> | null>(null);
  const [creatingProject, setCreatingProject] = useState(false);

  const ensureProject = async (): Promise<ProjectRecord | null> => {
    setCreatingProject(true);
    try {
      const project = await defaultAttachmentProject(projects, () =>
        invokeCommand("project_create", { name: t("agent.desktop.defaultProjectName") }),
      );
      onUseProject(project);
      return project;
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to ensure attachment project", error);
      toast.error(t("agent.desktop.projectCreateFailed", { error: shownError(error, t) }));
      return null;
    } finally {
      setCreatingProject(false);
      ensuring.current = null;
    }
  };

  const targetProject = (): Promise<ProjectRecord | null> => {
    if (currentProject) return Promise.resolve(currentProject);
    ensuring.current ??= ensureProject();
    return ensuring.current;
  };

  const intakeTarget = async (project: ProjectRecord): Promise<IntakeTarget> => {
    const workflow = projectWorkflowOf(project);
    if (workflow === "drama" && !dramaWorkspaceReady.current.has(project.id)) {
      try {
        await invokeCommand("project_ensure_drama_workspace", { projectId: project.id, projectName: project.name });
        dramaWorkspaceReady.current.add(project.id);
      } catch (error) {
        toast.error(t("agent.desktop.dramaWorkspace.scaffoldFailed", { error: shownError(error, t) }));
      }
    }
    return { project, workflow, conversationId };
  };

  /** Takes the items in one by one; those taken in before a failure stay attached. */
  const takeIn = async <T>(
    items: T[],
    one: (target: IntakeTarget, item: T) => Promise<ChatAttachment>,
    log: string,
  ) => {
    if (items.length === 0) return;
    const project = await targetProject();
    if (!project) return;
    let added = 0;
    try {
      const target = await intakeTarget(project);
      for (const item of items) {
        const attachment = await one(target, item);
        setAttachments((list) => mergeAttachments(list, [attachment]));
        added++;
      }
      toast.success(
        added === 1 ? t("agent.desktop.attachSuccess") : t("agent.desktop.attachMultipleSuccess", { count: added }),
      );
    } catch (error) {
      console.error(log, error);
      toast.error(t("agent.desktop.attachFailed", { error: shownError(error, t) }));
    }
  };

  const attachFiles = async () => {
    let paths: string[];
    try {
      paths = (
        await invokeCommand("pick_native_files", { title: t("agent.desktop.attachSelectFile"), fileTypes: null })
      ).filter((p) => p.trim() !== "");
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to attach file", error);
      toast.error(t("agent.desktop.attachFailed", { error: shownError(error, t) }));
      return;
    }
    await takeIn(paths, takeInFile, "[AgentDesktopPage] Failed to attach file");
  };

  const attachFolder = async () => {
    try {
      const path = await invokeCommand("pick_native_project_directory", {
        title: t("agent.desktop.attachSelectFolder"),
      });
      if (!path) return;
      setAttachments((list) => mergeAttachments(list, [folderReference(path)]));
      toast.success(t("agent.desktop.attachFolderSuccess"));
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to attach folder", error);
      toast.error(t("agent.desktop.attachFailed", { error: shownError(error, t) }));
    }
  };

  const untitled = t("agent.desktop.untitledAttachment");
  const attachBrowserFiles = (files: File[]) =>
    takeIn(
      files,
      (target, file) => takeInBrowserFile(target, file, untitled),
      "[AgentDesktopPage] Failed to ingest attached files",
    );

  /** Paths dropped from the desktop; a path already on its way in is not taken in twice. */
  const attachDroppedPaths = async (paths: string[]) => {
    const fresh = freshDropPaths(paths, pathsTakingIn.current);
    const keys = fresh.map(dropPathKey);
    for (const key of keys) pathsTakingIn.current.add(key);
    try {
      await takeIn(fresh, takeInDroppedPath, "[AgentDesktopPage] Failed to ingest attached file paths");
    } finally {
      for (const key of keys) pathsTakingIn.current.delete(key);
    }
  };

  const dropped = useRef({ files: attachBrowserFiles, paths: attachDroppedPaths });
  useEffect(() => {
    dropped.current = { files: attachBrowserFiles, paths: attachDroppedPaths };
  });

  // Files dragged from the desktop arrive as paths, and count when they land on the composer.
  useEffect(() => {
    if (!nativeDropsAvailable()) return;
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent(NATIVE_FILE_DROP_EVENT, ({ payload }) => {
      const drop = readNativeDrop(payload);
      if (!drop || drop.paths.length === 0) return;
      if (!dropLandsOnComposer(drop, composerPlaceOf(composerRef.current), window.devicePixelRatio)) return;
      void dropped.current.paths(drop.paths);
    }).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.error("[AgentDesktopPage] Failed to listen for dropped files", error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [composerRef]);

  // Files dropped on the page never make the web view open them in place of
  // the page. Where the host hands drops over as paths, the page's own drop
  // is ignored, so that nothing comes in twice; elsewhere its files come in.
  useEffect(() => {
    const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
    const onDragOver = (event: DragEvent) => {
      if (carriesFiles(event)) event.preventDefault();
    };
    const onDrop = (event: DragEvent) => {
      if (event.defaultPrevented || !carriesFiles(event)) return;
      event.preventDefault();
      if (nativeDropsAvailable()) return;
      void dropped.current.files(Array.from(event.dataTransfer?.files ?? []));
    };
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);

  return {
    attachments,
    setAttachments,
    removeAttachment: (path: string) => setAttachments((list) => list.filter((a) => a.path !== path)),
    attachFiles,
    attachFolder,
    attachBrowserFiles,
    attachDroppedPaths,
    /** A default project for attachments is being found or made. */
    creatingProject,
    /** Whether the page's own drops are ignored for the host's. */
    nativeDrops: nativeDropsAvailable(),
  };
}
