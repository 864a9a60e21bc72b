// Offers pickup shots to the canvases: publishes the host they open the
// dialog through, hands requests to the task tracker and shows the dock.
import { useEffect, useMemo, useState } from "react";
import { supplementHostStore, type OpenSupplementOptions } from "../canvas/supplement/SupplementHost";
import { SupplementDialog } from "./SupplementDialog";
import { SupplementTaskDock } from "./SupplementTaskDock";
import { useSupplementTasks } from "./useSupplementTasks";

export function SupplementLayer({
  project,
  onWorkspaceChanged,
}: {
  project: { id: string; name: string } | null;
  onWorkspaceChanged?: (projectId: string) => void;
}) {
  const projectId = project?.id ?? null;
  const tracker = useSupplementTasks(projectId, onWorkspaceChanged);
  const [open, setOpen] = useState<(OpenSupplementOptions & { projectId: string }) | null>(null);
  const host = useMemo(
    () => ({
      openSupplement: (options: OpenSupplementOptions) => (projectId ? setOpen({ ...options, projectId }) : undefined),
      followConfirmedModel: (model: string | null) =>
        setOpen((shown) =>
          shown?.workflow === "redraw" && (shown.confirmedModel ?? null) !== model
            ? { ...shown, confirmedModel: model }
            : shown,
        ),
      supplementTasks: tracker.tasks,
    }),
    [projectId, tracker.tasks],
  );
  useEffect(() => {
    supplementHostStore.set(host);
    return () => supplementHostStore.set(null);
  }, [host]);
  return (
    <>
      {project ? (
        <SupplementTaskDock
          tasks={tracker.tasks}
          projectId={project.id}
          projectName={project.name}
          dismissingJobId={tracker.dismissingJobId}
          onDismiss={tracker.dismissSupplementTask}
        />
      ) : null}
      {open && open.projectId === projectId ? (
        <SupplementDialog {...open} onClose={() => setOpen(null)} onStartSupplementTask={tracker.startSupplementTask} />
      ) : null}
    </>
  );
}
