import type { WorkspaceEntry } from "../../bridge/records";
import { Tooltip } from "../../shared/ui/Tooltip";

/** A production file as a small button that opens its preview. */
export function FileChip({ file, onOpen }: { file: WorkspaceEntry; onOpen(file: WorkspaceEntry): void }) {
  return (
    <Tooltip label={file.path}>
      <button
        type="button"
        className="agent-text-meta max-w-56 shrink-0 truncate rounded border border-border px-1.5 py-0.5 hover:bg-accent"
        onClick={() => onOpen(file)}
      >
        {file.name}
      </button>
    </Tooltip>
  );
}
