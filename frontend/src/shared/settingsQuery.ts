// The application settings as every view reads them: one cached record,
// read once and read again only after the page's own writes.
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { invokeCommand, type AppSettings, type CommandArgs } from "../bridge";

export const SETTINGS_KEY = ["native", "settings"] as const;

/** The window event sent after the workspace directory changed, with the change's result as its detail. */
export const WORKSPACE_DIR_CHANGED_EVENT = "mirevakvorn-workspace-dir-changed";

/** The settings query; its data is null when the settings could not be read. */
export function useSettingsQuery() {
  return useQuery({
    queryKey: SETTINGS_KEY,
    queryFn: () =>
      invokeCommand("get_settings").catch((error): AppSettings | null => {
        console.error("[AgentDesktopPage] Failed to load settings", error);
        return null;
      }),
    staleTime: Infinity,
    refetchOnWindowFocus: false,
    retry: false,
  });
}

/** Saves the settings and has every view read them again. */
export async function writeSettings(client: QueryClient, settings: CommandArgs["save_settings"]["settings"]) {
  await invokeCommand("save_settings", { settings });
  await client.invalidateQueries({ queryKey: SETTINGS_KEY });
}
