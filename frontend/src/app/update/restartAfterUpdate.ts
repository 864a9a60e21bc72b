import { invokeCommand } from "../../bridge";

/**
 * Restarts the application after an installed update: the native side first
 * stops holding the process open in the tray, then the shell restarts it.
 * Rejects only when the restart request itself fails.
 */
export async function restartAfterUpdate(): Promise<void> {
  try {
    await invokeCommand("prepare_update_restart");
  } catch (error) {
    console.error("[updater] Failed to prepare update restart", error);
  }
  const { restartApplication } = await import("./processClient");
  await restartApplication();
}
