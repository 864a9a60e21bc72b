// The texts the composer rotates as its placeholder, picked by the project's
// workflow, its type and whether the conversation has started.
import type { WorkflowProjectType } from "../bridge";
import type { TextListKey, Translate } from "../shared/lib/textKeys";
import { PROJECT_TEMPLATE_CATALOG } from "./promptCatalog";
import { isDramaPath, isDramaProjectType, isRedrawLikeType, projectKindOf, type ProjectKind } from "./projectTypes";

export interface PromptSuggestionInput {
  types: WorkflowProjectType[];
  selectedType: WorkflowProjectType | null;
  workflow: "drama" | "redraw" | null;
  projectId: string | null;
  conversationId: string | null;
  hasMessages: boolean;
}

const KIND_PROMPTS = {
  drama: "agent.desktop.projectPrompts.drama",
  redraw: "agent.desktop.projectPrompts.redraw",
  talking: "agent.desktop.projectPrompts.talking",
  commerce: "agent.desktop.projectPrompts.commerce",
} as const satisfies Record<Exclude<ProjectKind, "universal">, string>;

const textsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

export function promptSuggestions(input: PromptSuggestionInput, t: Translate): { key: string; texts: string[] } {
  const phase = input.hasMessages ? "progress" : "start";
  const type =
    input.workflow === "redraw"
      ? (input.types.find(isRedrawLikeType) ?? null)
      : input.workflow === "drama"
        ? (input.types.find(
            (x) => isDramaProjectType(x.id) || isDramaPath(x.workflowSkillPath) || x.skillPaths.some(isDramaPath),
          ) ?? null)
        : input.selectedType;
  const kind = type ? projectKindOf(type) : null;
  const list = (key: TextListKey) => textsOf(t(key, { returnObjects: true }));
  let texts: string[] = [];
  if (kind === "universal") {
    texts = list(
      phase === "start"
        ? "agent.desktop.projectTemplateUniversalStartPrompts"
        : "agent.desktop.projectTemplateUniversalProgressPrompts",
    );
  } else if (kind) {
    texts = list(`${KIND_PROMPTS[kind]}.${phase}`);
  } else {
    if (type)
      texts =
        phase === "start" ? (type.startPrompts.length > 0 ? type.startPrompts : type.prompts) : type.progressPrompts;
    if (input.workflow)
      texts = [...texts, ...PROJECT_TEMPLATE_CATALOG[input.workflow === "redraw" ? "redraw" : "drama_gen"][phase]];
  }
  const tip = String(t("agent.desktop.promptWorkflowModeTip"));
  const unique = [...new Set([...texts, tip].map((text) => text.trim()).filter(Boolean))];
  const typeKey = input.workflow === "redraw" ? "redraw" : input.workflow === "drama" ? "drama_gen" : (type?.id ?? "");
  return {
    key: [input.projectId ?? "", input.conversationId ?? "new", phase, typeKey].join(":"),
    texts: unique,
  };
}
