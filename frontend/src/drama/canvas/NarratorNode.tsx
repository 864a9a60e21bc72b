import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { LoaderCircle } from "lucide-react";
import { memo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../../canvas/frame";
import type { CanvasMediaRef } from "../../canvas/media";
import { NarratorVoiceSourceDialog, type NarratorSourceChoice } from "../panel/NarratorVoice";
import { HIDDEN_HANDLE } from "./lineEnds";

const W = "agent.desktop.dramaWorkspace";
export const NARRATOR_NODE = { width: 544, height: 360 };

export type NarratorNodeData = {
  name: string;
  projectPath: string;
  voice: CanvasMediaRef | null;
  sourceKind: string;
  sourceCharacter: string;
  /** The sentence the prompt field starts with. */
  prompt: string;
  candidates: { name: string; hasVoice: boolean }[];
  highlighted: boolean;
  onFocus(): void;
  /** Absent when the desktop gives no narrator handlers. */
  onGenerate?(prompt: string): Promise<void>;
  onBind?(character: string): Promise<void>;
};

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback;

/** The voice-only narrator of a commentary project: its voice, where the voice comes from, and generating it. */
export const NarratorNode = memo(function NarratorNode({ data, targetPosition }: NodeProps<Node<NarratorNodeData>>) {
  const { t } = useTranslation();
  const [prompt, setPrompt] = useState(data.prompt);
  const [independent, setIndependent] = useState(false);
  const [dialog, setDialog] = useState(false);
  const [running, setRunning] = useState<"generate" | "bind" | null>(null);
  const [error, setError] = useState("");
  const fromCharacter = data.sourceKind === "character" && !independent;
  const showPrompt = data.sourceKind === "" || data.sourceKind === "independent" || independent;
  const voice = independent && data.sourceKind !== "independent" ? null : data.voice;
  const badge =
    running === "generate" ? "generatingNarratorVoice" : voice ? "narratorVoiceReady" : "narratorVoicePending";
  const canGenerate = !!data.onGenerate && prompt.trim() !== "" && running === null;

  const perform = async (kind: "generate" | "bind", work: () => Promise<void>) => {
    setRunning(kind);
    setError("");
    try {
      await work();
    } catch (failure) {
      setError(errorText(failure, t("agent.desktop.skillCanvas.assetCanvas.actionFailed")));
    } finally {
      setRunning(null);
    }
  };
  const choose = (choice: NarratorSourceChoice) => {
    if (choice.kind === "independent") {
      setDialog(false);
      setIndependent(true);
      return;
    }
    const bind = data.onBind;
    if (!bind) return;
    void perform("bind", async () => {
      await bind(choice.characterName);
      setDialog(false);
      setIndependent(false);
    });
  };

  return (
    <div
      className={`flex flex-col gap-2 rounded-xl border bg-card p-3 text-card-foreground shadow-sm ${data.highlighted ? "border-primary ring-2 ring-primary/40" : "border-border"}`}
      style={{ width: NARRATOR_NODE.width, minHeight: NARRATOR_NODE.height }}
      data-testid="narrator-voice-node"
    >
      <Handle type="target" position={targetPosition ?? Position.Top} isConnectable={false} className={HIDDEN_HANDLE} />
      <header className="flex items-center gap-2">
        <button type="button" className="min-w-0 truncate text-left font-semibold" onClick={data.onFocus}>
          {data.name}
        </button>
        <span className="flex-1 text-xs text-muted-foreground">{t(`${W}.narratorVoice`)}</span>
        <button
          type="button"
          className="nodrag rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent disabled:opacity-40"
          disabled={!data.onBind || running !== null}
          onClick={() => setDialog(true)}
          data-testid="narrator-switch-source"
        >
          {t(`${W}.switchNarratorVoiceSource`)}
        </button>
        <span className="rounded bg-muted px-1.5 py-0.5 text-xs" data-testid="narrator-voice-badge">
          {t(`${W}.${badge}`)}
        </span>
      </header>
      {fromCharacter ? (
        <p className="text-xs">{t(`${W}.narratorVoiceUsingCharacter`, { character: data.sourceCharacter })}</p>
      ) : (
        <p className="text-xs text-muted-foreground">{t(`${W}.narratorVoiceDescription`)}</p>
      )}
      <div className="h-20 overflow-hidden rounded-md border border-border">
        {voice ? (
          <CanvasMedia media={voice} projectPath={data.projectPath} audioMode="player" objectFit="contain" />
        ) : (
          <p className="grid size-full place-items-center text-xs text-muted-foreground">
            {t(`${W}.narratorVoicePending`)}
          </p>
        )}
      </div>
      {showPrompt ? (
        <>
          <textarea
            rows={4}
            className="nodrag nowheel w-full resize-none rounded-md border border-input bg-background px-2 py-1 text-xs"
            value={prompt}
            onChange={(event) => setPrompt(event.target.value)}
            placeholder={t(`${W}.narratorVoicePrompt`)}
            aria-label={t(`${W}.narratorVoicePromptAriaLabel`)}
            data-testid="narrator-voice-prompt"
          />
          <div className="flex justify-end">
            <button
              type="button"
              className="nodrag flex items-center gap-1 rounded-md bg-primary px-3 py-1 text-xs text-primary-foreground disabled:opacity-50"
              disabled={!canGenerate}
              onClick={() => {
                const generate = data.onGenerate;
                if (generate) void perform("generate", () => generate(prompt.trim()));
              }}
              data-testid="narrator-generate"
            >
              {running === "generate" ? <LoaderCircle className="size-3 animate-spin" /> : null}
              {t(
                `${W}.${data.sourceKind === "independent" && data.voice && !independent ? "regenerateNarratorVoice" : "generateNarratorVoice"}`,
              )}
            </button>
          </div>
        </>
      ) : null}
      {error ? (
        <p className="text-xs text-destructive" role="alert">
          {error}
        </p>
      ) : null}
      <NarratorVoiceSourceDialog
        open={dialog}
        candidates={data.candidates}
        currentCharacter={data.sourceCharacter}
        currentKind={independent ? "independent" : data.sourceKind}
        busy={running === "bind"}
        onConfirm={choose}
        onClose={() => setDialog(false)}
      />
    </div>
  );
});
