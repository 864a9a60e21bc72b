import { Clapperboard, Mic, ShoppingBag, Sparkles, Video } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { WorkflowProjectType } from "../bridge";
import { accentOf, presentType, type ProjectKind } from "./projectTypes";

const ACCENT: Record<ProjectKind | "none", { color: string; background?: string; Icon: typeof Sparkles }> = {
  universal: { color: "#3A86FF", Icon: Sparkles },
  drama: { color: "#FF8C42", background: "#FFF4E6", Icon: Clapperboard },
  redraw: { color: "#3DBAFD", Icon: Video },
  talking: { color: "#38D39F", Icon: Mic },
  commerce: { color: "#8AC926", Icon: ShoppingBag },
  none: { color: "#3A86FF", Icon: Sparkles },
};

/** The landing that stands in the empty message region of a new chat. */
export function ProjectTypeLanding() {
  const { t } = useTranslation();
  return (
    <div
      className="flex h-full flex-col items-center justify-center gap-2 text-center"
      data-testid="project-type-landing"
    >
      <p className="agent-text-meta tracking-wide text-muted-foreground uppercase">Mirevak AI Workspace</p>
      <h1 className="text-2xl font-semibold">{t("agent.desktop.projectTypeLanding.title")}</h1>
      <ul className="agent-text-meta flex gap-3 text-muted-foreground">
        <li>{t("agent.desktop.projectTypeLanding.freeCreation")}</li>
        <li>{t("agent.desktop.projectTypeLanding.batchProduction")}</li>
        <li>{t("agent.desktop.projectTypeLanding.builtInSkills")}</li>
      </ul>
    </div>
  );
}

/** One tab per offered type above the composer, with the chosen type's summary. */
export function ProjectTypePicker({
  types,
  selectedId,
  onSelect,
}: {
  types: WorkflowProjectType[];
  selectedId: string | null;
  onSelect(type: WorkflowProjectType): void;
}) {
  const { t } = useTranslation();
  const selected = types.find((type) => type.id === selectedId) ?? types[0];
  const summary = selected ? presentType(selected, t) : null;
  return (
    <div className="mx-auto mb-2 max-w-3xl" data-testid="project-type-picker">
      <p className="agent-text-meta mb-1 text-muted-foreground">{t("agent.desktop.projectTypeLanding.pickerTitle")}</p>
      <div role="tablist" aria-label={t("agent.desktop.projectTemplate")} className="flex flex-wrap gap-1">
        {types.map((type) => {
          const accent = accentOf(type) ?? "none";
          const { color, background, Icon } = ACCENT[accent];
          const active = type.id === selected?.id;
          return (
            <button
              key={type.id}
              type="button"
              role="tab"
              aria-selected={active}
              className={`flex items-center gap-1.5 rounded-full border px-3 py-1 ${active ? "border-primary bg-accent" : "border-border"}`}
              onClick={() => onSelect(type)}
            >
              <span
                className="flex size-5 items-center justify-center rounded-full"
                style={{ backgroundColor: background }}
                data-accent={accent}
              >
                <Icon className="size-3.5" style={{ color }} aria-hidden="true" />
              </span>
              {presentType(type, t).label}
            </button>
          );
        })}
      </div>
      {summary ? (
        <div className="agent-text-meta mt-2 text-muted-foreground" data-testid="project-type-summary">
          <p>{summary.description}</p>
          <ul className="mt-1 flex flex-wrap gap-x-3">
            {summary.highlights.map((h) => (
              <li key={h}>· {h}</li>
            ))}
          </ul>
        </div>
      ) : null}
    </div>
  );
}
