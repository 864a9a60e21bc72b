import { createBridge, type Bridge } from "./bridge";
import { resolveHostTransport, type Transport } from "./transport";

let current: Bridge | null = null;

/** The window's bridge, connected to the host's transport on first use. */
export function getBridge(): Bridge {
  current ??= createBridge(resolveHostTransport());
  return current;
}

/** Replaces the window's bridge with one over the given transport (tests, harnesses). */
export function installBridgeTransport(transport: Transport): Bridge {
  current = createBridge(transport);
  return current;
}
