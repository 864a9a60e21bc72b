import i18next from "i18next";
import { beforeAll, describe, expect, it } from "vitest";
import type { WorkflowProjectType } from "../bridge";
import "../locales/i18n";
import { PROJECT_TEMPLATE_CATALOG } from "./promptCatalog";
import { DRAMA_FALLBACK_TYPE, LEGACY_REDRAW_TYPE, UNIVERSAL_TYPE } from "./projectTypes";
import { promptSuggestions, type PromptSuggestionInput } from "./promptSuggestions";

beforeAll(() => i18next.changeLanguage("en"));
const TIP = "Say “step by step” for guidance, or “generate quickly” for speed.";

const custom: WorkflowProjectType = {
  ...DRAMA_FALLBACK_TYPE,
  id: "poetry",
  title: "Poetry",
  workflowSkillPath: "poetry/SKILL.md",
  skillPaths: [],
  prompts: ["Write a poem", " "],
  startPrompts: [],
  progressPrompts: ["Next verse", "Next verse"],
};
const types = [UNIVERSAL_TYPE, DRAMA_FALLBACK_TYPE, custom];
const base: PromptSuggestionInput = {
  types,
  selectedType: UNIVERSAL_TYPE,
  workflow: null,
  projectId: "p1",
  conversationId: null,
  hasMessages: false,
};

describe("composer prompt suggestions", () => {
  it.each<[string, Partial<PromptSuggestionInput>, string, string[]]>([
    [
      "all-purpose, new chat",
      {},
      "p1:new:start:mirevak_studio",
      [
        "Tell me what you want to create and I will plan it with you",
        "Drop in files or describe your idea to get started",
      ],
    ],
    [
      "all-purpose, going on",
      { conversationId: "c1", hasMessages: true },
      "p1:c1:progress:mirevak_studio",
      ["Tell me what to change next", "Ask me to continue with the next step"],
    ],
    [
      "a drama project uses the offered drama type",
      { workflow: "drama" },
      "p1:new:start:drama_gen",
      ["Give me a script and I will start working", "Give me one sentence and I will expand it into a script"],
    ],
    ["a type of its own: its prompts, once each", { selectedType: custom }, "p1:new:start:poetry", ["Write a poem"]],
    [
      "its progress prompts",
      { selectedType: custom, hasMessages: true, conversationId: "c2" },
      "p1:c2:progress:poetry",
      ["Next verse"],
    ],
    [
      "a redraw project without a redraw type gets the built-in redraw texts",
      { workflow: "redraw", types: [UNIVERSAL_TYPE], projectId: null },
      ":new:start:redraw",
      PROJECT_TEMPLATE_CATALOG.redraw.start,
    ],
    [
      "the legacy redraw type counts as redraw",
      { workflow: "redraw", types: [LEGACY_REDRAW_TYPE] },
      "p1:new:start:redraw",
      PROJECT_TEMPLATE_CATALOG.redraw.start,
    ],
  ])("%s", (_, input, key, texts) => {
    const set = promptSuggestions({ ...base, ...input }, i18next.t);
    expect(set.key).toBe(key);
    expect(set.texts).toEqual([...texts, TIP]);
  });
});
