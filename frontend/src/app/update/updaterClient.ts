// The shell's updater facility, loaded on demand: only an update check needs it.
import { invokeCommand, listenEvent } from "../../bridge";
import type { UpdateCheckResult, UpdateDownloadEvent } from "./updateTypes";

export interface NativeUpdate extends UpdateCheckResult {
  /** Downloads, verifies and installs the update; progress goes to `onEvent`. */
  downloadAndInstall(onEvent?: (event: UpdateDownloadEvent) => void): Promise<void>;
}

/**
 * A progress channel: a number the native side names its messages by
 * ("channel:<number>" events, which reach every window). Random, so that two
 * windows installing at once do not hear each other.
 */
function newChannelId(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] ?? Date.now();
}

async function downloadAndInstall(rid: number, onEvent?: (event: UpdateDownloadEvent) => void): Promise<void> {
  const channel = newChannelId();
  const unlisten = await listenEvent<UpdateDownloadEvent>(`channel:${channel}`, ({ payload }) => onEvent?.(payload));
  try {
    await invokeCommand("plugin:updater|download_and_install", { rid, onEvent: channel });
  } finally {
    unlisten();
  }
}

/** The offered update, or null when there is nothing newer. */
export async function check(options: { timeout: number }): Promise<NativeUpdate | null> {
  const result = await invokeCommand("plugin:updater|check", { timeout: options.timeout });
  if (!result) return null;
  return { ...result, downloadAndInstall: (onEvent) => downloadAndInstall(result.rid, onEvent) };
}
