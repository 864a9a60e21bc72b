import { invokeCommand } from "../../bridge";
import type { NativeUpdate } from "./updaterClient";
import type { AppUpdateHandle, UpdateCheckOutcome, UpdateDownloadEvent, UpdateProgress } from "./updateTypes";

export const UPDATE_CHECK_TIMEOUT_MS = 30_000;

/** The application's version, "" when it cannot be read. */
export async function readAppVersion(): Promise<string> {
  try {
    return await invokeCommand("plugin:app|version");
  } catch {
    return "";
  }
}

export function toUpdateProgress(message: UpdateDownloadEvent): UpdateProgress {
  switch (message.event) {
    case "Started":
      return { event: "Started", total: message.data?.contentLength ?? 0, downloaded: 0 };
    case "Progress":
      return { event: "Progress", downloaded: message.data?.chunkLength ?? 0 };
    default:
      return { event: "Finished" };
  }
}

function toHandle(update: NativeUpdate): AppUpdateHandle {
  return {
    version: update.version ?? "",
    notes: update.body ?? update.notes ?? "",
    date: update.date ?? null,
    downloadAndInstall: (onProgress) =>
      update.downloadAndInstall(onProgress ? (message) => onProgress(toUpdateProgress(message)) : undefined),
  };
}

/** Asks the native updater whether a newer version is offered; rejects with its failure. */
export async function checkForAppUpdate(options: { timeout?: number } = {}): Promise<UpdateCheckOutcome> {
  const client = await import("./updaterClient");
  const currentVersion = await readAppVersion();
  const update = await client.check({ timeout: options.timeout ?? UPDATE_CHECK_TIMEOUT_MS });
  if (!update) return { status: "up-to-date" };
  const handle = toHandle(update);
  return {
    status: "available",
    info: { currentVersion, availableVersion: handle.version, notes: handle.notes, pubDate: handle.date },
    update: handle,
  };
}
