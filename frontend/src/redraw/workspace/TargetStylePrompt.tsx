import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import { useHeldEdit, type HeldSaveOutcome } from "../../shared/lib/useHeldEdit";
import { changedRefusal, deletedNotWrittenBack } from "../../shared/lib/unsavedEdits";
import { readRedrawStylePrompt } from "../projectConfig";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import { FileChangedQuestion } from "../../shared/ui/FileChangedQuestion";
import { ConfigChangedError } from "./configSaves";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { shownError } from "../../shared/lib/nativeRefusals";
import type { Translate } from "../../shared/lib/textKeys";

const sameText = (a: string, b: string) => a === b;

/**
 * The style every redrawn picture follows; collapsed to two lines until
 * opened. The text being edited is held by the page, keyed by the project: the
 * board closing keeps it, and every way out asks about it. The file it is
 * saved in is the agent's too: a save writes only over the version the edit
 * was based on, and a new version under the edit is offered to the user.
 */
export function TargetStylePrompt({
  projectId,
  prompt,
  path,
  version,
  onSave,
}: {
  projectId: string;
  prompt: string;
  /** The settings file the prompt is read from, and its version (undefined while none is read). */
  path: string;
  version: string | null | undefined;
  /** Writes the prompt over the settings file as read; a file changed since throws ConfigChangedError. */
  onSave(text: string): Promise<void>;
}) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const [open, setOpen] = useState(false);
  // What went wrong, said in the page's language of the moment.
  const [error, setError] = useState<((tr: Translate) => string) | null>(null);
  const held = useHeldEdit<string>({
    thing: "projectSettings",
    projectId,
    key: `projectSettings\n${projectId}\ntargetStyle`,
    loaded: prompt,
    version,
    same: sameText,
    label: (tr) => tr(redrawTextKey("targetStylePrompt")),
    save: async (text, base): Promise<HeldSaveOutcome<string>> => {
      const trimmed = text.trim();
      if (!trimmed) {
        const why = (tr: Translate) => tr(redrawTextKey("targetStyleRequired"));
        setError(() => why);
        return { why };
      }
      if (trimmed === base.trim()) return true;
      setError(null);
      try {
        await onSave(trimmed);
        return true;
      } catch (caught) {
        // A file changed under the edit is the question's to explain; the
        // settings as read are what the style prompt is saved into, so a
        // deleted file cannot take it.
        if (caught instanceof ConfigChangedError && caught.current)
          return {
            why: changedRefusal(path),
            now: { value: readRedrawStylePrompt(caught.current), version: caught.current.version ?? "" },
          };
        const why =
          caught instanceof ConfigChangedError
            ? deletedNotWrittenBack(path)
            : (tr: Translate) => tr(redrawTextKey("targetStyleSaveFailed"), { error: shownError(caught, tr) });
        setError(() => why);
        return { why };
      }
    },
  });
  // An edit held while the board was away opens the editor again, and it stays open while the user types.
  const [editingOpen, setEditingOpen] = useState(held.dirty);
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
      {error ? <p className="agent-text-meta text-destructive">{error(t as Translate)}</p> : null}
      <FileChangedQuestion
        isOpen={held.changed !== null}
        deleted={held.deleted}
        path={path}
        disabled={saving}
        onOverwrite={save}
        onReload={() => {
          held.discard();
          setEditingOpen(false);
        }}
        onKeepEditing={held.keepOverChanged}
      />
    </section>
  );
}
