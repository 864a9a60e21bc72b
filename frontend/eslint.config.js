import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's layers, lowest first: a folder of src/ imports only from the
// layers before its own and from itself. The features of one layer stand
// apart: none imports another (what two of them share belongs in shared/, or
// in canvas/ when only the canvases of drama and redraw share it).
export const PAGE_LAYERS = [
  ["assets", "config"],
  ["bridge"],
  ["shared"],
  ["locales"],
  ["canvas"],
  [
    "chat",
    "account",
    "workspace",
    "drama",
    "redraw",
    "settings",
    "schedule",
    "recording",
    "notifications",
    "report",
    "supplement",
  ],
  ["desktop"],
  ["app"],
];

/** The folders a file in `folder` may not import from. */
export function forbiddenFolders(folder) {
  const level = PAGE_LAYERS.findIndex((layer) => layer.includes(folder));
  return PAGE_LAYERS.flatMap((layer, i) => (i < level ? [] : layer.filter((other) => other !== folder)));
}

const layerRules = PAGE_LAYERS.flat().map((folder) => ({
  files: [`src/${folder}/**/*.{ts,tsx}`],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: [
          {
            regex: `^(\\.\\./)+(${forbiddenFolders(folder).join("|")})(/|$)`,
            message: `${folder}/ sits below this folder in the page's layers (see eslint.config.js).`,
          },
        ],
      },
    ],
  },
}));

// The web view draws a native tooltip (an element's `title`) as a window of its
// own that leaves an unpainted box behind after a click: the page's own
// Tooltip (shared/ui/Tooltip.tsx) shows what a control says. A frame's title
// names it for assistive technology and shows no tooltip.
export const NATIVE_TOOLTIP_MESSAGE = "A title attribute shows the web view's native tooltip: use shared/ui/Tooltip.";
const nativeTooltipRule = {
  files: ["src/**/*.tsx"],
  rules: {
    "no-restricted-syntax": [
      "error",
      {
        selector:
          "JSXOpeningElement:matches([name.type='JSXIdentifier'][name.name=/^[a-z]/]:not([name.name='iframe']), [name.type='JSXMemberExpression']) > JSXAttribute[name.name='title']",
        message: NATIVE_TOOLTIP_MESSAGE,
      },
    ],
  },
};

// What the user types into a text area is theirs until it is saved: an editor
// keeps it with useHeldEdit (shared/lib/useHeldEdit.ts), which holds it by what
// it edits and puts it in the page's register of unsaved edits, so no way out
// drops it without the page's question. A file that imports the hook passes;
// the files listed below show text held elsewhere, each said why.
export const UNHELD_TEXT_MESSAGE =
  "A text area's unsaved text must be held with useHeldEdit (shared/lib/useHeldEdit.ts), or the file listed in eslint.config.js with why it needs none.";
const textHeldElsewhere = [
  // Views of an editor hook that holds the text: the prompt inspector, the open workspace file, the drama settings.
  "src/canvas/inspector/AssetPromptInspector.tsx",
  "src/workspace/preview/WorkspaceInspector.tsx",
  "src/workspace/preview/JsonCodeEditor.tsx",
  "src/drama/panel/NarratorVoice.tsx",
  // The composer's text is its conversation's draft, stored as it is typed; a task reply is kept by its transcript.
  "src/chat/composer/ComposerInput.tsx",
  "src/chat/transcript/TaskCards.tsx",
  // Dialogs: their text goes only when the user cancels them.
  "src/report/ConversationReportDialog.tsx",
  "src/supplement/SupplementDialog.tsx",
  "src/schedule/ScheduleTaskDialog.tsx",
  // A request to generate the narrator's voice, sent at once; the stored sentence is the settings form's.
  "src/drama/canvas/NarratorNode.tsx",
];
const heldTextRule = {
  files: ["src/**/*.tsx"],
  ignores: ["src/**/*.test.tsx", ...textHeldElsewhere],
  rules: {
    "no-restricted-syntax": [
      "error",
      ...nativeTooltipRule.rules["no-restricted-syntax"].slice(1),
      {
        selector:
          "Program:not(:has(ImportDeclaration[source.value=/\\/useHeldEdit$/])) JSXOpeningElement[name.name='textarea']",
        message: UNHELD_TEXT_MESSAGE,
      },
    ],
  },
};

export default tseslint.config(
  { ignores: ["dist", "node_modules", "src/bridge/commandMap.generated.ts"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  ...layerRules,
  nativeTooltipRule,
  heldTextRule,
  {
    files: ["e2e/**/*.mjs", "scripts/**/*.mjs"],
    languageOptions: {
      globals: {
        process: "readonly",
        console: "readonly",
        window: "readonly",
        document: "readonly",
        URL: "readonly",
        Buffer: "readonly",
        setTimeout: "readonly",
        clearTimeout: "readonly",
        fetch: "readonly",
      },
    },
  },
);
