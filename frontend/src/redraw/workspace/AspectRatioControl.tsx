import { useEffect, useState } from "react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import { Spinner } from "../../shared/ui/Spinner";
import { redrawAspectKeys, type RedrawAspectKey } from "../projectConfig";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { shownError } from "../../shared/lib/nativeRefusals";

/** The project's picture shape; choosing one saves it at once. */
export function AspectRatioControl({
  value,
  onSave,
}: {
  value: RedrawAspectKey | "";
  onSave(key: RedrawAspectKey): Promise<void>;
}) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const [pending, setPending] = useState<RedrawAspectKey | null>(null);
  // The failure, said in the page's language of the moment.
  const [error, setError] = useState<{ failure: unknown } | null>(null);
  useEffect(() => {
    setPending(null);
    setError(null);
  }, [value]);

  const choose = async (key: RedrawAspectKey) => {
    if (key === value) return;
    setPending(key);
    setError(null);
    try {
      await onSave(key);
    } catch (caught) {
      setError({ failure: caught });
      setPending(null);
    }
  };

  return (
    <section className="flex flex-col gap-2 rounded-lg border border-border p-3" data-testid="redraw-aspect-ratio">
      <header className="flex items-center gap-2">
        <h3 className="min-w-0 flex-1 font-medium">{k("aspectRatio")}</h3>
        <span className="agent-text-meta rounded-full bg-muted px-2 py-0.5" data-testid="redraw-aspect-value">
          {pending ?? (value || k("aspectRatioUnset"))}
        </span>
      </header>
      <div className="grid grid-cols-4 gap-2" role="group" aria-label={k("aspectRatioOptions")}>
        {redrawAspectKeys.map((key) => (
          <button
            key={key}
            type="button"
            aria-pressed={value === key}
            aria-label={k("selectAspectRatio", { value: key })}
            disabled={pending !== null}
            onClick={() => void choose(key)}
            className="flex items-center justify-center gap-1 rounded-md border border-border py-1.5 hover:bg-accent disabled:opacity-60 aria-pressed:border-primary aria-pressed:bg-primary/10"
            data-testid={`redraw-aspect-${key}`}
          >
            {pending === key ? <Spinner className="size-3.5" /> : null}
            {key}
          </button>
        ))}
      </div>
      {error ? (
        <p className="agent-text-meta text-destructive" data-testid="redraw-aspect-error">
          {shownError(error.failure, t)}
        </p>
      ) : null}
    </section>
  );
}
