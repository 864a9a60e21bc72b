import { Circle, FolderOpen, Square, Video, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand } from "../bridge";
import { Tooltip } from "../shared/ui/Tooltip";
import { shownError } from "../shared/lib/nativeRefusals";

const K = "app.screenRecording.";
const BUTTON =
  "flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground disabled:cursor-wait disabled:opacity-60";

/**
 * The title bar's recording tool: one icon until expanded, then start or
 * stop, the folder of saved recordings, and collapse. The recording itself
 * is the native side's; the state comes from its answers.
 */
export function ScreenRecordingControls() {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const [recording, setRecording] = useState(false);
  const [busy, setBusy] = useState(false);
  // A second press before the first answer is ignored, even within one render.
  const busyRef = useRef(false);

  useEffect(() => {
    let current = true;
    invokeCommand("recording_status").then(
      (status) => current && setRecording(status.isRecording),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, []);

  const startOrStop = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const status = await invokeCommand(recording ? "recording_stop" : "recording_start");
      setRecording(status.isRecording);
      toast.success(t(status.isRecording ? `${K}started` : `${K}saved`));
    } catch (error) {
      toast.error(t(`${K}failed`, { error: shownError(error, t) }));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const openFolder = () =>
    invokeCommand("recording_open_folder").catch((error) =>
      toast.error(t(`${K}openFolderFailed`, { error: shownError(error, t) })),
    );

  if (!expanded) {
    return (
      <Tooltip label={t(`${K}expand`)}>
        <button
          type="button"
          className={`${BUTTON} ${recording ? "text-red-500 hover:text-red-500" : ""}`}
          aria-label={t(`${K}expand`)}
          onClick={() => setExpanded(true)}
          data-testid="recording-expand"
          data-recording={recording}
        >
          <Video className="size-4" />
        </button>
      </Tooltip>
    );
  }
  const label = t(recording ? `${K}stop` : `${K}start`);
  return (
    <div
      className="mr-1 flex items-center gap-0.5 rounded-md bg-muted px-0.5"
      role="group"
      aria-label={t(`${K}expand`)}
      data-testid="recording-tools"
    >
      <Tooltip label={label}>
        <button
          type="button"
          className={`${BUTTON} ${recording ? "text-red-500 hover:text-red-500" : ""}`}
          aria-label={label}
          disabled={busy}
          aria-busy={busy}
          onClick={() => void startOrStop()}
          data-testid="recording-toggle"
          data-recording={recording}
        >
          {recording ? (
            <Square className="size-3.5 fill-current" />
          ) : (
            <Circle className="size-3.5 fill-red-500 text-red-500" />
          )}
        </button>
      </Tooltip>
      <Tooltip label={t(`${K}openFolder`)}>
        <button type="button" className={BUTTON} aria-label={t(`${K}openFolder`)} onClick={() => void openFolder()}>
          <FolderOpen className="size-4" />
        </button>
      </Tooltip>
      <Tooltip label={t(`${K}collapse`)}>
        <button type="button" className={BUTTON} aria-label={t(`${K}collapse`)} onClick={() => setExpanded(false)}>
          <X className="size-4" />
        </button>
      </Tooltip>
    </div>
  );
}
