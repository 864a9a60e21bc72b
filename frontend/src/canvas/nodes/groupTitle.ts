import type { TFunction } from "i18next";

/** A video group's heading: its label, with its length when the length is given. */
export const groupTitle = (t: TFunction, label: string, duration: string | number | null) =>
  duration === null
    ? label
    : t("agent.desktop.skillCanvas.episodeCanvas.groupTitleWithDuration", { group: label, duration });
