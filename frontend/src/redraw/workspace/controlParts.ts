// Small pieces the board's controls share.

/** The message a failed build or save shows under its control. */
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** The redraw workspace's own texts. */
export const redrawTextKey = (key: string) => `agent.desktop.redrawWorkspace.${key}`;
