// Small pieces the board's controls share.
import { textKeysIn, type TextName } from "../../shared/lib/textKeys";

/** The redraw workspace's own texts. */
export const redrawTextKey = textKeysIn("agent.desktop.redrawWorkspace");

/** The name of one of the redraw workspace's texts. */
export type RedrawTextName = TextName<"agent.desktop.redrawWorkspace">;
