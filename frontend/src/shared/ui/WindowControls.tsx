import { Minus, Square, X } from "lucide-react";
import { invokeCommand } from "../../bridge";

// Window operations act on the calling window; a refusal changes nothing.
function windowCall(cmd: "plugin:window|minimize" | "plugin:window|toggle_maximize" | "plugin:window|close") {
  invokeCommand(cmd).catch((error) => console.debug(`[WindowControls] ${cmd} failed`, error));
}

const BUTTON = "no-drag flex h-full w-11 items-center justify-center text-muted-foreground hover:bg-accent";

const CONTROLS = [
  { cmd: "plugin:window|minimize", label: "Minimize window", icon: <Minus className="size-4" aria-hidden="true" /> },
  {
    cmd: "plugin:window|toggle_maximize",
    label: "Maximize window",
    icon: <Square className="size-3.5" aria-hidden="true" />,
  },
  { cmd: "plugin:window|close", label: "Close window", icon: <X className="size-4" aria-hidden="true" /> },
] as const;

export function WindowControls() {
  return (
    <div className="no-drag flex h-full items-stretch" data-no-drag>
      {CONTROLS.map(({ cmd, label, icon }) => (
        <button
          key={cmd}
          type="button"
          aria-label={label}
          className={`${BUTTON} ${cmd === "plugin:window|close" ? "hover:bg-red-500 hover:text-white" : ""}`}
          onClick={() => windowCall(cmd)}
        >
          {icon}
        </button>
      ))}
    </div>
  );
}
