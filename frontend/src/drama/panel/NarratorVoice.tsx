import * as Dialog from "@radix-ui/react-dialog";
import { Loader2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAssetSource } from "../../canvas/frame/useAssetSource";
import type { NarratorVoice } from "../voices";
import { dramaWorkspaceKey as k } from "../../locales";

export type NarratorSourceChoice = { kind: "character"; characterName: string } | { kind: "independent" };

export function NarratorVoiceSourceDialog({
  open,
  candidates,
  currentCharacter,
  currentKind,
  busy,
  onConfirm,
  onClose,
}: {
  open: boolean;
  candidates: { name: string; hasVoice: boolean }[];
  currentCharacter: string;
  currentKind: string;
  busy: boolean;
  onConfirm(choice: NarratorSourceChoice): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next && !busy ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-foreground shadow-xl"
          data-testid="narrator-voice-source-dialog"
        >
          <Dialog.Title className="font-semibold">{t(k("narratorVoiceSourceConfirmTitle"))}</Dialog.Title>
          {open ? (
            <SourceChoice
              candidates={candidates}
              currentCharacter={currentCharacter}
              currentKind={currentKind}
              busy={busy}
              onConfirm={onConfirm}
              onClose={onClose}
            />
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function SourceChoice({
  candidates,
  currentCharacter,
  currentKind,
  busy,
  onConfirm,
  onClose,
}: Omit<Parameters<typeof NarratorVoiceSourceDialog>[0], "open">) {
  const { t } = useTranslation();
  const [option, setOption] = useState<"character" | "independent">(
    currentKind === "character" ? "independent" : candidates.length > 0 ? "character" : "independent",
  );
  const [selected, setSelected] = useState(
    candidates.some((c) => c.name === currentCharacter) ? currentCharacter : (candidates[0]?.name ?? ""),
  );
  return (
    <div className="mt-3 flex flex-col gap-2 text-sm">
      {(["independent", "character"] as const).map((o) => (
        <label key={o} className="flex items-center gap-2">
          <input type="radio" checked={option === o} onChange={() => setOption(o)} />
          {t(k(o === "independent" ? "narratorVoiceSourceIndependent" : "narratorVoiceSourceCharacter"))}
        </label>
      ))}
      {option === "character" ? (
        <div className="ml-6 flex flex-col gap-1">
          <span className="agent-text-meta text-muted-foreground">{t(k("narratorVoiceCharacterCandidates"))}</span>
          {candidates.length === 0 ? (
            <span className="agent-text-meta text-muted-foreground">
              {t(k("narratorVoiceCharacterCandidatesEmpty"))}
            </span>
          ) : (
            candidates.map((c) => (
              <label key={c.name} className="flex items-center gap-2">
                <input type="radio" checked={selected === c.name} onChange={() => setSelected(c.name)} />
                <span className="flex-1">{c.name}</span>
                <span className="agent-text-meta text-muted-foreground">
                  {t(k(c.hasVoice ? "narratorVoiceCharacterReady" : "narratorVoiceCharacterPending"))}
                </span>
              </label>
            ))
          )}
        </div>
      ) : null}
      <div className="mt-2 flex justify-end gap-2">
        <button
          type="button"
          disabled={busy}
          onClick={onClose}
          className="rounded-md border border-border px-3 py-1 hover:bg-accent disabled:opacity-50"
        >
          {t("common.cancel")}
        </button>
        <button
          type="button"
          disabled={busy || (option === "character" && !selected)}
          onClick={() =>
            onConfirm(option === "character" ? { kind: "character", characterName: selected } : { kind: "independent" })
          }
          className="rounded-md bg-primary px-3 py-1 text-primary-foreground disabled:opacity-50"
        >
          {t(k("confirmNarratorVoiceSource"))}
        </button>
      </div>
    </div>
  );
}

export function NarratorVoiceEditor({
  voice,
  prompt,
  onPromptChange,
  projectPath,
  submitting,
  independentEditor,
  onSwitchSource,
  onUpload,
  onGenerate,
  onOpenPath,
}: {
  voice: NarratorVoice | null;
  prompt: string;
  onPromptChange(prompt: string): void;
  projectPath: string;
  submitting: boolean;
  independentEditor: boolean;
  onSwitchSource(): void;
  onUpload(): void;
  onGenerate(): void;
  onOpenPath(path: string): void;
}) {
  const { t } = useTranslation();
  const kind = voice?.voiceSourceKind ?? "";
  const replacingCharacter = independentEditor && kind === "character";
  const audioPath = replacingCharacter ? "" : (voice?.audioPath ?? "");
  const showEditor = !voice || kind === "independent" || kind === "" || independentEditor;
  const regenerate = kind === "independent" && !!voice?.audioPath;
  const src = useAssetSource(projectPath, audioPath || null, "", true);
  const uploadButton = (
    <button
      type="button"
      onClick={onUpload}
      className="rounded-md border border-border px-2 py-0.5 text-xs hover:bg-accent"
    >
      {t(k("uploadNarratorVoice"))}
    </button>
  );
  const status = submitting ? "generatingNarratorVoice" : audioPath ? "narratorVoiceReady" : "narratorVoicePending";
  const source =
    kind === "character"
      ? t(k("narratorVoiceUsingCharacter"), { character: voice?.sourceCharacter ?? "" })
      : kind === "upload"
        ? t(k("narratorVoiceUsingUpload"))
        : kind === "independent"
          ? t(k("narratorVoiceUsingIndependent"))
          : "";
  return (
    <div className="flex flex-col gap-1.5 rounded-md border border-border p-2" data-testid="drama-narrator-voice">
      <div className="flex items-center gap-2">
        <span className="flex-1 text-sm font-medium">{t(k("narratorVoice"))}</span>
        <button
          type="button"
          onClick={onSwitchSource}
          className="rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent"
        >
          {t(k("switchNarratorVoiceSource"))}
        </button>
        <span className="rounded bg-muted px-1.5 py-0.5 text-xs">{t(k(status))}</span>
      </div>
      {!(kind === "character" && !independentEditor) ? (
        <p className="agent-text-meta text-muted-foreground">{t(k("narratorVoiceDescription"))}</p>
      ) : null}
      {source && !replacingCharacter ? <p className="agent-text-meta">{source}</p> : null}
      {showEditor ? (
        <>
          <textarea
            rows={4}
            value={prompt}
            onChange={(e) => onPromptChange(e.target.value)}
            placeholder={t(k("narratorVoicePrompt"))}
            aria-label={t(k("narratorVoicePromptAriaLabel"))}
            className="w-full resize-none rounded-md border border-input bg-background px-2 py-1 text-xs"
          />
          <div className="flex justify-end gap-1.5">
            {uploadButton}
            <button
              type="button"
              disabled={submitting || !prompt.trim()}
              onClick={onGenerate}
              className="flex items-center gap-1 rounded-md bg-primary px-2 py-0.5 text-xs text-primary-foreground disabled:opacity-50"
            >
              {submitting ? <Loader2 className="size-3 animate-spin" /> : null}
              {t(k(regenerate ? "regenerateNarratorVoice" : "generateNarratorVoice"))}
            </button>
          </div>
        </>
      ) : kind === "upload" ? (
        <div className="flex justify-end">{uploadButton}</div>
      ) : null}
      {audioPath ? (
        <div className="flex flex-col gap-1">
          <button
            type="button"
            onClick={() => onOpenPath(audioPath)}
            className="agent-text-meta truncate text-left hover:underline"
          >
            {voice?.roleName} · {voice?.source || audioPath}
          </button>
          {src ? <audio controls src={src} className="h-8 w-full" /> : null}
        </div>
      ) : null}
    </div>
  );
}
