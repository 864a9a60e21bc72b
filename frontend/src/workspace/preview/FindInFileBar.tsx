import { ChevronDown, ChevronUp, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { FindInFile } from "./useFindInFile";
import { Tooltip } from "../../shared/ui/Tooltip";

export function FindInFileBar({ find }: { find: FindInFile }) {
  const { t } = useTranslation();
  const count = find.matches.length;
  return (
    <div
      className="flex items-center gap-1 border-b border-border px-3 py-1.5"
      data-testid="workspace-inspector-search"
    >
      <input
        ref={find.inputRef}
        className="min-w-0 flex-1 rounded-md border border-input bg-background px-2 py-1 text-sm outline-none focus:ring-1 focus:ring-ring"
        aria-label={t("agent.desktop.workspaceSearchInput")}
        placeholder={t("agent.desktop.workspaceSearchPlaceholder")}
        value={find.query}
        onChange={(event) => find.setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            if (event.shiftKey) find.previous();
            else find.next();
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            find.close();
          } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "f") {
            event.preventDefault();
            event.stopPropagation();
            event.currentTarget.select();
          }
        }}
      />
      <span className="min-w-16 text-center text-xs text-muted-foreground" data-testid="workspace-search-count">
        {find.query === ""
          ? ""
          : count === 0
            ? t("agent.desktop.workspaceSearchNoMatches")
            : t("agent.desktop.workspaceSearchMatchCount", { current: find.active + 1, total: count })}
      </span>
      {[
        {
          icon: ChevronUp,
          label: t("agent.desktop.workspaceSearchPrevious"),
          run: find.previous,
          disabled: count === 0,
        },
        { icon: ChevronDown, label: t("agent.desktop.workspaceSearchNext"), run: find.next, disabled: count === 0 },
        { icon: X, label: t("agent.desktop.workspaceSearchClose"), run: find.close, disabled: false },
      ].map(({ icon: Icon, label, run, disabled }) => (
        <Tooltip key={label} label={label}>
          <button
            type="button"
            className="rounded p-1 hover:bg-muted disabled:opacity-40"
            aria-label={label}
            disabled={disabled}
            onClick={run}
          >
            <Icon className="size-4" />
          </button>
        </Tooltip>
      ))}
    </div>
  );
}
