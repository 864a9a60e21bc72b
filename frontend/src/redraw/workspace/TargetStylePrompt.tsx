import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import { useHeldEdit } from "../../shared/lib/useHeldEdit";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import { errorText, redrawTextKey, type RedrawTextName } from "./controlParts";

const sameText = (a: string, b: string) => a === b;

/**
 * The style every redrawn picture follows; collapsed to two lines until
 * opened. The text being edited is held by the page, keyed by the project: the
 * board closing keeps it, and every way out asks about it.
 */
export function TargetStylePrompt({
  projectId,
  prompt,
  onSave,
}: {
  projectId: string;
  prompt: string;
  onSave(text: string): Promise<void>;
}) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [editingOpen, setEditingOpen] = useState(false);
  const held = useHeldEdit<string>({
    thing: "projectSettings",
    key: `projectSettings\n${projectId}\ntargetStyle`,
    loaded: prompt,
    same: sameText,
    label: (tr) => tr(redrawTextKey("targetStylePrompt")),
    save: async (text) => {
      const trimmed = text.trim();
      if (!trimmed) {
        setError(k("targetStyleRequired"));
        return false;
      }
      if (trimmed === prompt.trim()) return true;
      setError(null);
      try {
        await onSave(trimmed);
        return true;
      } catch (caught) {
        setError(k("targetStyleSaveFailed", { error: errorText(caught) }));
        return false;
      }
    },
  });
  const saving = held.saving;
  const editing = editingOpen || held.dirty;
  const save = () => void held.save().then((saved) => saved && setEditingOpen(false));

  return (
    <section className="flex flex-col gap-2 rounded-lg border border-border p-3" data-testid="redraw-style-prompt">
      <header className="flex items-center gap-2">
        <button
          type="button"
          className="flex min-w-0 flex-1 items-center gap-1 text-left font-medium disabled:cursor-default"
          aria-expanded={open}
          aria-label={open ? k("collapseTargetStylePrompt") : k("expandTargetStylePrompt")}
          disabled={editing}
          onClick={() => setOpen((o) => !o)}
        >
          {open ? <ChevronDown className="size-4 shrink-0" /> : <ChevronRight className="size-4 shrink-0" />}
          {k("targetStylePrompt")}
        </button>
        {!editing ? (
          <button
            type="button"
            className="shrink-0 rounded-md border border-border px-2 py-1 hover:bg-accent"
            onClick={() => {
              setOpen(true);
              setError(null);
              setEditingOpen(true);
            }}
            data-testid="redraw-style-edit"
          >
            {k("targetStyleEdit")}
          </button>
        ) : null}
      </header>
      {editing ? (
        <>
          <textarea
            aria-label={k("targetStylePromptInput")}
            value={held.value}
            disabled={saving}
            rows={5}
            onChange={(event) => held.set(event.target.value)}
            className="w-full rounded-md border border-input bg-background p-2"
            data-testid="redraw-style-input"
          />
          <div className="flex justify-end gap-2">
            <button
              type="button"
              disabled={saving}
              className="rounded-md border border-border px-2 py-1 hover:bg-accent"
              onClick={() => {
                held.discard();
                setEditingOpen(false);
                setError(null);
              }}
            >
              {t("common.cancel")}
            </button>
            <button
              type="button"
              disabled={saving}
              className="rounded-md bg-primary px-2 py-1 text-primary-foreground disabled:opacity-50"
              onClick={save}
              data-testid="redraw-style-save"
            >
              {saving ? k("targetStyleSaving") : k("targetStyleSave")}
            </button>
          </div>
        </>
      ) : (
        <p
          className={`agent-text-caption whitespace-pre-wrap text-muted-foreground ${open ? "" : "line-clamp-2"}`}
          data-testid="redraw-style-text"
        >
          {prompt}
        </p>
      )}
      {error ? <p className="agent-text-meta text-destructive">{error}</p> : null}
    </section>
  );
}
