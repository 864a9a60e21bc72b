// Small pieces the board's controls share.
import { textKeysIn, type TextName } from "../../shared/lib/textKeys";

/** The message a failed build or save shows under its control. */
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** The redraw workspace's own texts. */
export const redrawTextKey = textKeysIn("agent.desktop.redrawWorkspace");

/** The name of one of the redraw workspace's texts. */
export type RedrawTextName = TextName<"agent.desktop.redrawWorkspace">;
