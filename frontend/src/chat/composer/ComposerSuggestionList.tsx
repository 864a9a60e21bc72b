import { Sparkles } from "lucide-react";
import { useTranslation } from "react-i18next";
import { attachmentKind } from "../attachments/attachmentKinds";
import { KIND_ICONS } from "./attachmentIcons";
import type { SuggestionItem } from "./suggestions";

/** The open suggestion list above the prompt; a press keeps the focus in the prompt. */
export function ComposerSuggestionList({
  items,
  highlighted,
  onChoose,
}: {
  items: SuggestionItem[];
  highlighted: number;
  onChoose(item: SuggestionItem): void;
}) {
  const { t } = useTranslation();
  return (
    <ul
      role="listbox"
      className="flex max-h-56 flex-col overflow-y-auto rounded-lg border border-border bg-popover p-1 text-sm shadow-md"
      data-testid="composer-suggestions"
    >
      {items.length === 0 ? (
        <li className="px-2 py-1.5 text-muted-foreground">{t("agent.desktop.composerSuggestions.empty")}</li>
      ) : null}
      {items.map((item, index) => (
        <li
          key={item.key}
          role="option"
          aria-selected={index === highlighted}
          className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 aria-selected:bg-accent"
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(item)}
          data-testid="composer-suggestion"
        >
          <SuggestionIcon item={item} />
          <span className="font-medium">{item.label}</span>
          <span className="min-w-0 flex-1 truncate text-muted-foreground">
            {item.kind === "skill" ? item.skill.path : item.attachment.name}
          </span>
          <span className="agent-text-meta rounded bg-muted px-1 text-muted-foreground">
            {t(`agent.desktop.composerSuggestions.${item.kind}`)}
          </span>
        </li>
      ))}
    </ul>
  );
}

function SuggestionIcon({ item }: { item: SuggestionItem }) {
  if (item.kind === "skill") return <Sparkles className="size-4 shrink-0" />;
  const thumbnail = item.attachment.thumbnailUrl || item.attachment.previewUrl;
  const kind = attachmentKind(item.attachment);
  if (thumbnail && kind === "image")
    return <img src={thumbnail} alt="" className="size-5 shrink-0 rounded object-cover" draggable={false} />;
  const Icon = KIND_ICONS[kind];
  return <Icon className="size-4 shrink-0" />;
}
