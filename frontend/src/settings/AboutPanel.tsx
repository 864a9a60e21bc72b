import { ExternalLink, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { appIconUrl } from "../assets/pictures";
import { invokeCommand, openExternal } from "../bridge";
import { webBuildConfig } from "../config/webBuildConfig";
import { localizeReleaseNotes } from "../shared/lib/releaseNotes";
import { Spinner } from "../shared/ui/Spinner";
import { OUTLINE_BUTTON } from "./SettingRow";

export interface UpdateState {
  isCheckingUpdate?: boolean;
  isInstallingUpdate?: boolean;
  updateInfo?: { availableVersion: string; notes?: string } | null;
  onCheckUpdate?(): void;
}

export function AboutPanel({ isCheckingUpdate, isInstallingUpdate, updateInfo, onCheckUpdate }: UpdateState) {
  const { t, i18n } = useTranslation();
  const [app, setApp] = useState<{ name: string | null; version: string | null } | null>(null);
  useEffect(() => {
    let current = true;
    Promise.all([invokeCommand("plugin:app|name"), invokeCommand("plugin:app|version")]).then(
      ([name, version]) => current && setApp({ name, version }),
      (error) => {
        console.error("[AboutSection] Failed to load app info", error);
        if (current) setApp({ name: null, version: null });
      },
    );
    return () => {
      current = false;
    };
  }, []);

  if (!app) {
    return (
      <div className="flex items-center gap-2 text-muted-foreground">
        <Spinner />
        {t("common.loading")}
      </div>
    );
  }
  const notes = localizeReleaseNotes(
    updateInfo?.notes,
    (i18n.resolvedLanguage ?? i18n.language).startsWith("en") ? "en" : "zh",
  );
  return (
    <>
      <div className="mb-4 flex items-center gap-4 rounded-lg border border-border p-5">
        <img src={appIconUrl} alt="" className="size-14" draggable={false} />
        <div className="min-w-0 flex-1">
          <div className="text-base font-semibold">{app.name ?? t("common.unknown")}</div>
          <div className="text-muted-foreground" data-testid="settings-about-version">
            {t("common.version")} {app.version ? `v${app.version}` : t("common.unknown")}
          </div>
          <div className="agent-text-meta mt-1 text-muted-foreground">{t("settings.aboutHint")}</div>
        </div>
        <div className="flex shrink-0 flex-col gap-2">
          <button
            type="button"
            className={`${OUTLINE_BUTTON} flex items-center justify-center gap-1.5`}
            onClick={() =>
              void openExternal(webBuildConfig.releaseNotesUrl).catch((error) => {
                console.error("[AboutSection] Failed to open release notes", error);
                toast.error(t("settings.openReleaseNotesFailed"));
              })
            }
          >
            <ExternalLink className="size-4" />
            {t("settings.releaseNotes")}
          </button>
          <button
            type="button"
            className={`${OUTLINE_BUTTON} flex items-center justify-center gap-1.5`}
            disabled={Boolean(isCheckingUpdate || isInstallingUpdate || !onCheckUpdate)}
            onClick={onCheckUpdate}
          >
            <RefreshCw className={`size-4 ${isCheckingUpdate ? "animate-spin" : ""}`} />
            {isCheckingUpdate ? t("settings.checking") : t("app.checkUpdates")}
          </button>
        </div>
      </div>
      {updateInfo ? (
        <div className="rounded-lg border border-border p-5" data-testid="settings-update-info">
          <div className="font-semibold text-primary">
            {t("settings.updateAvailable", { version: updateInfo.availableVersion })}
          </div>
          {notes ? (
            <>
              <div className="mt-3 font-medium">{t("settings.updateNotes")}</div>
              <p className="mt-1 whitespace-pre-line text-muted-foreground">{notes}</p>
            </>
          ) : null}
        </div>
      ) : null}
    </>
  );
}
