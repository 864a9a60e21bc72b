// The credits windows: opened from the desktop, each reused by its label.
import { toast } from "sonner";
import { errorMessageOf, invokeCommand } from "../bridge";
import { i18next } from "../locales";

interface WindowPlan {
  label: "recharge" | "credits-detail";
  titleKey: "recharge.title" | "creditsDetail.windowTitle";
  failureKey: "recharge.openFailed" | "creditsDetail.openFailed";
  size(language: string): { width: number; height: number; minWidth: number; minHeight: number };
}

const RECHARGE: WindowPlan = {
  label: "recharge",
  titleKey: "recharge.title",
  failureKey: "recharge.openFailed",
  size: (language) =>
    language.startsWith("en")
      ? { width: 860, height: 520, minWidth: 720, minHeight: 460 }
      : { width: 860, height: 760, minWidth: 720, minHeight: 640 },
};

const CREDITS_DETAIL: WindowPlan = {
  label: "credits-detail",
  titleKey: "creditsDetail.windowTitle",
  failureKey: "creditsDetail.openFailed",
  size: () => ({ width: 980, height: 760, minWidth: 820, minHeight: 620 }),
};

/** This page's address with `view` set to the label, the other query members kept. */
export function windowAddress(label: string, href: string = window.location.href): string {
  const url = new URL(href);
  url.searchParams.set("view", label);
  return url.toString();
}

async function openWindow(plan: WindowPlan): Promise<void> {
  const labels = await invokeCommand("plugin:window|get_all_windows").catch(() => [] as string[]);
  if (labels.includes(plan.label)) {
    await invokeCommand("plugin:window|show", { label: plan.label }).catch(() => undefined);
    await invokeCommand("plugin:window|set_focus", { label: plan.label }).catch(() => undefined);
    return;
  }
  try {
    await invokeCommand("plugin:webview|create_webview_window", {
      options: {
        label: plan.label,
        url: windowAddress(plan.label),
        title: i18next.t(plan.titleKey),
        ...plan.size(i18next.language),
        center: true,
        resizable: true,
      },
    });
  } catch (failure) {
    const error = errorMessageOf(failure);
    toast.error(i18next.t(plan.failureKey, { error }));
    throw new Error(error, { cause: failure });
  }
  await invokeCommand("plugin:window|show", { label: plan.label }).catch(() => undefined);
  await invokeCommand("plugin:window|set_focus", { label: plan.label }).catch(() => undefined);
}

export const openRechargeWindow = () => openWindow(RECHARGE);
export const openCreditsDetailWindow = () => openWindow(CREDITS_DETAIL);

/** Closes the window this page runs in. */
export function closeCurrentWindow(): Promise<null> {
  return invokeCommand("plugin:window|close");
}
