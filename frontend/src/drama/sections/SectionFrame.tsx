import { ChevronRight, Info } from "lucide-react";
import { useState, type ReactNode } from "react";
import { labelWithCount, type WorkbenchAction } from "./workbenchActions";
import type { AgentGuide } from "../handlers";
import { Tooltip } from "../../shared/ui/Tooltip";

/** A workbench section: its heading with icon and count, then its body. */
export function SectionFrame({
  id,
  icon,
  title,
  count,
  children,
}: {
  id: string;
  icon: ReactNode;
  title: string;
  count?: number;
  children: ReactNode;
}) {
  return (
    <section
      data-drama-workbench-section-id={id}
      className="scroll-mt-2 rounded-lg border border-border bg-card p-3 text-card-foreground"
    >
      <h3 className="mb-2 flex items-center gap-2 font-medium">
        <span className="text-muted-foreground">{icon}</span>
        <span className="min-w-0 flex-1 truncate">{title}</span>
        {count !== undefined ? <span className="agent-text-meta text-muted-foreground">{count}</span> : null}
      </h3>
      <div className="flex flex-col gap-2">{children}</div>
    </section>
  );
}

export interface ActionCallbacks {
  onGuideAgentAction?(guide: AgentGuide): void;
  onRequestAgentInstruction?(text: string): void;
}

/** The section's action buttons; a guide goes to the chat when it can, else the instruction to the composer. */
export function WorkbenchActionBar({
  actions,
  callbacks,
  inlineHint,
}: {
  actions: WorkbenchAction[];
  callbacks: ActionCallbacks;
  inlineHint?: string;
}) {
  const shown = actions.filter(
    (a) => (a.guide && callbacks.onGuideAgentAction) || (a.instruction && callbacks.onRequestAgentInstruction),
  );
  if (shown.length === 0 && !inlineHint) return null;
  const run = (action: WorkbenchAction) => {
    if (action.guide && callbacks.onGuideAgentAction) callbacks.onGuideAgentAction(action.guide);
    else if (action.instruction) callbacks.onRequestAgentInstruction?.(action.instruction);
  };
  return (
    <div className="flex flex-wrap items-center gap-1.5" data-testid="drama-action-bar">
      {shown.map((action) => {
        const button = (
          <button
            key={action.id}
            type="button"
            data-action-id={action.id}
            onClick={() => run(action)}
            className={`flex items-center gap-1 rounded-md border px-2 py-1 text-xs ${
              action.highlight
                ? "border-primary bg-primary text-primary-foreground hover:opacity-90"
                : "border-border hover:bg-accent"
            }`}
          >
            {labelWithCount(action.label, action.notificationCount)}
            {action.help ? <Info className="size-3" aria-hidden="true" /> : null}
          </button>
        );
        return action.help ? (
          <Tooltip
            key={action.id}
            align="start"
            label={
              <>
                <span className="mb-0.5 block font-medium">{action.help.label}</span>
                <span className="block text-muted-foreground">{action.help.content}</span>
              </>
            }
          >
            {button}
          </Tooltip>
        ) : (
          button
        );
      })}
      {inlineHint ? <span className="agent-text-meta text-muted-foreground">{inlineHint}</span> : null}
    </div>
  );
}

/** A line that opens to show a list; starts closed, disabled when there is nothing to show. */
export function Collapsible({
  summary,
  toggleLabel,
  disabled = false,
  emphasised = false,
  alert = false,
  testId,
  children,
  trailing,
}: {
  summary: ReactNode;
  /** What the line does, shown as its tooltip: one text, or one for each state. */
  toggleLabel?: string | { expand: string; collapse: string };
  disabled?: boolean;
  emphasised?: boolean;
  alert?: boolean;
  testId?: string;
  children: ReactNode;
  trailing?: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div
      data-testid={testId}
      className={`rounded-md border ${alert ? "border-destructive/50" : emphasised ? "border-primary/40" : "border-border"}`}
    >
      <div className="flex items-center gap-1 px-2 py-1.5">
        <Tooltip
          label={
            disabled
              ? undefined
              : typeof toggleLabel === "object"
                ? open
                  ? toggleLabel.collapse
                  : toggleLabel.expand
                : toggleLabel
          }
        >
          <button
            type="button"
            disabled={disabled}
            aria-expanded={open}
            onClick={() => setOpen((o) => !o)}
            className="flex min-w-0 flex-1 items-center gap-1 text-left disabled:opacity-50"
          >
            <ChevronRight className={`size-3.5 shrink-0 transition-transform ${open ? "rotate-90" : ""}`} />
            <span className="min-w-0 flex-1 break-words">{summary}</span>
          </button>
        </Tooltip>
        {trailing}
      </div>
      {open && !disabled ? <div className="border-t border-border px-2 py-1.5">{children}</div> : null}
    </div>
  );
}

/** A file in a list: its label, opening the file. */
export function FileButton({
  label,
  title,
  actionLabel,
  onOpen,
}: {
  label: string;
  title?: string;
  actionLabel?: string;
  onOpen(): void;
}) {
  return (
    <Tooltip label={title ?? label}>
      <button
        type="button"
        aria-label={actionLabel}
        onClick={onOpen}
        className="block w-full truncate rounded px-1.5 py-1 text-left hover:bg-accent"
      >
        {label}
      </button>
    </Tooltip>
  );
}
