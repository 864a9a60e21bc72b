import { useEffect, useState } from "react";
import { invokeCommand } from "../bridge";
import { startRendererHeartbeat } from "./rendererHeartbeat";

export type BridgeStatus = "connecting" | "connected" | "disconnected";

/** Sends the renderer heartbeat while mounted; the last ping's outcome is the status. */
export function useRendererHeartbeat(): BridgeStatus {
  const [status, setStatus] = useState<BridgeStatus>("connecting");
  useEffect(
    () =>
      startRendererHeartbeat(
        () => invokeCommand("renderer_health_ping"),
        (ok) => setStatus(ok ? "connected" : "disconnected"),
      ),
    [],
  );
  return status;
}
