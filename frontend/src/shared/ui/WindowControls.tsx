import { Minus, Square, X } from "lucide-react";
import { invokeCommand } from "../../bridge";

// Window operations act on the calling window; a refusal changes nothing.
function windowCall(cmd: "plugin:window|minimize" | "plugin:window|toggle_maximize" | "plugin:window|close") {
  invokeCommand(cmd).catch((error) => console.debug(`[WindowControls] ${cmd} failed`, error));
}

const BUTTON = "no-drag flex h-full w-11 items-center justify-center text-muted-foreground hover:bg-accent";

export function WindowControls() {
  return (
    <div className="no-drag flex h-full items-stretch" data-no-drag>
      <button
        type="button"
        aria-label="Minimize window"
        className={BUTTON}
        onClick={() => windowCall("plugin:window|minimize")}
      >
        <Minus className="size-4" aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label="Maximize window"
        className={BUTTON}
        onClick={() => windowCall("plugin:window|toggle_maximize")}
      >
        <Square className="size-3.5" aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label="Close window"
        className={`${BUTTON} hover:bg-red-500 hover:text-white`}
        onClick={() => windowCall("plugin:window|close")}
      >
        <X className="size-4" aria-hidden="true" />
      </button>
    </div>
  );
}
