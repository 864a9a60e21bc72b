import { RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type CommandResult } from "../bridge";
import { uncheckedText } from "../shared/lib/textKeys";
import { Spinner } from "../shared/ui/Spinner";
import { OUTLINE_BUTTON, SettingGroup, SettingRow } from "./SettingRow";
import { shownError } from "../shared/lib/nativeRefusals";

type Diagnostic = CommandResult<"get_runtime_diagnostics">[number];
const W = "agent.settings.software.";
const RUNTIMES = ["Codex", "Node", "FFmpeg"];

export function SoftwarePanel() {
  const { t } = useTranslation();
  const [items, setItems] = useState<Diagnostic[] | null>(null);
  const [repairing, setRepairing] = useState(false);
  const [debug, setDebug] = useState(false);

  useEffect(() => {
    let current = true;
    invokeCommand("get_runtime_diagnostics").then(
      (list) => current && setItems(list),
      (error) => {
        if (!current) return;
        setItems([]);
        toast.error(t(`${W}diagnosticsLoadFailed`, { error: shownError(error, t) }));
      },
    );
    return () => {
      current = false;
    };
  }, [t]);

  const repair = async () => {
    setRepairing(true);
    try {
      const result = await invokeCommand("repair_runtime_resources");
      setItems(result.diagnostics);
      if (result.error) toast.error(t(`${W}runtimeRepairFailed`, { error: result.error }));
      else toast.success(t(`${W}runtimeRepairCompleted`));
    } catch (error) {
      toast.error(t(`${W}runtimeRepairFailed`, { error: shownError(error, t) }));
    } finally {
      setRepairing(false);
    }
  };

  return (
    <>
      <SettingGroup title={t(`${W}runtimeEnvironment`)}>
        <SettingRow title={t(`${W}runtimeEnvironment`)} description={t(`${W}runtimeEnvironmentDescription`)}>
          <button
            type="button"
            className={`${OUTLINE_BUTTON} flex items-center gap-1.5`}
            disabled={repairing}
            onClick={() => void repair()}
            data-testid="settings-runtime-repair"
          >
            <RefreshCw className={`size-4 ${repairing ? "animate-spin" : ""}`} />
            {t(`${W}recheckAndInstall`)}
          </button>
        </SettingRow>
        {items === null ? (
          <div className="flex items-center gap-2 py-3 text-muted-foreground">
            <Spinner />
            {t(`${W}diagnosticsLoading`)}
          </div>
        ) : (
          RUNTIMES.map((name) => {
            const item = items.find((i) => i.name === name);
            const ready = Boolean(item?.version || item?.executablePath);
            return (
              <div
                key={name}
                className="flex items-center gap-3 py-3"
                data-testid="settings-runtime"
                data-runtime={name}
              >
                <span className={`size-2 shrink-0 rounded-full ${ready ? "bg-green-500" : "bg-muted-foreground"}`} />
                <span className="min-w-0 flex-1 font-medium">
                  {uncheckedText(t, `${W}runtimeNames.${name}`, { defaultValue: name })}
                </span>
                <span className="agent-text-meta truncate text-muted-foreground">
                  {item?.version ?? t(`${W}runtimeInstallHint`)}
                </span>
                <span className={`shrink-0 ${ready ? "text-green-600 dark:text-green-400" : "text-muted-foreground"}`}>
                  {t(ready ? `${W}runtimeReady` : `${W}notAvailable`)}
                </span>
              </div>
            );
          })
        )}
      </SettingGroup>
      <SettingGroup>
        <label className="flex items-center gap-3 py-3">
          <input
            type="checkbox"
            checked={debug}
            onChange={(e) => setDebug(e.target.checked)}
            className="size-4 accent-primary"
          />
          <span className="min-w-0 flex-1">
            <span className="font-medium">{t(`${W}debugMode`)}</span>
            <span className="agent-text-meta block text-muted-foreground">{t(`${W}debugModeDescription`)}</span>
          </span>
        </label>
        {debug ? (
          <div className="py-3">
            <h5 className="mb-2 font-medium">{t(`${W}runtimeDiagnostics`)}</h5>
            <dl className="flex flex-col gap-2" data-testid="settings-runtime-diagnostics">
              {(items ?? []).map((item) => (
                <div key={item.name} className="agent-text-meta rounded-md bg-muted px-3 py-2">
                  <dt className="font-medium">{item.name}</dt>
                  <dd className="text-muted-foreground">
                    {t(`${W}version`)}: {item.version ?? t(`${W}notAvailable`)}
                  </dd>
                  <dd className="break-all text-muted-foreground">
                    {t(`${W}executablePath`)}: {item.executablePath ?? t(`${W}notAvailable`)}
                  </dd>
                </div>
              ))}
            </dl>
          </div>
        ) : null}
      </SettingGroup>
    </>
  );
}
