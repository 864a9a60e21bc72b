import { useEffect } from "react";
import { invokeCommand } from "../bridge";
import { startRendererHeartbeat } from "./rendererHeartbeat";

/** Tells the native watchdog this page is alive while the root is mounted; failures are ignored. */
export function useRendererHeartbeat(): void {
  useEffect(() => startRendererHeartbeat(() => invokeCommand("renderer_health_ping")), []);
}
