import { useState } from "react";
import { appIconUrl } from "../assets/pictures";
import { useRendererHeartbeat, type BridgeStatus } from "./useRendererHeartbeat";
import { readWindowView } from "./windowView";

const STATUS_DOT: Record<BridgeStatus, string> = {
  connecting: "bg-muted-foreground",
  connected: "bg-primary",
  disconnected: "bg-destructive",
};

/** The page's root. For now it keeps the heartbeat and shows the bridge's state. */
export function App() {
  const status = useRendererHeartbeat();
  // The view is fixed for the life of a window.
  const [view] = useState(() => readWindowView(window.location.search));

  return (
    <main
      className="agent-window-shell flex h-screen flex-col items-center justify-center gap-3 bg-background text-foreground"
      data-view={view ?? "main"}
    >
      <h1 className="agent-text-ui flex items-center gap-2 font-semibold">
        <img src={appIconUrl} alt="" width={20} height={20} className="size-5 shrink-0" draggable={false} />
        MirevakVorn
      </h1>
      <p className="agent-text-meta flex items-center gap-2 text-muted-foreground" data-testid="bridge-status" data-status={status}>
        <span className={`inline-block size-2 rounded-full ${STATUS_DOT[status]}`} aria-hidden="true" />
        {status}
      </p>
    </main>
  );
}
