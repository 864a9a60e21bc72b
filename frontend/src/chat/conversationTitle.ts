// The title a new conversation gets from its first prompt, before (and
// unless) the agent suggests a better one.

const FENCED_CODE = /```[\s\S]*?(```|$)/g;
const WEB_ADDRESS = /https?:\/\/\S+/gi;
const LEADING_COMMAND = /^\s*[#/]\S*/;
const CJK = /[\u3400-\u9fff]/;
const POLITE_PREFIXES = ["请你", "请帮我", "帮我", "麻烦", "能否", "可以", "我想", "需要", "我要", "我们要", "请"];

function stripNoise(prompt: string): string {
  return prompt.replace(FENCED_CODE, " ").replace(WEB_ADDRESS, " ").replace(LEADING_COMMAND, " ");
}

/** English words: letters, digits and "-" kept, the first six. */
export function englishWords(text: string): string {
  return text
    .replace(/[^\p{L}\p{N}\s-]/gu, " ")
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 6)
    .join(" ");
}

/** Removes a title label, "会话记录", quotes and mark-up, white space and punctuation. */
export function cleanChineseTitle(text: string): string {
  return text
    .trim()
    .replace(/^(标题|会话标题|title)\s*[:：]\s*/i, "")
    .replaceAll("会话记录", "")
    .replace(/["'“”‘’`*_#]/g, "")
    .replace(/[\s,，.。!！?？、;；:：\-—…()[\]{}<>《》【】]/g, "");
}

function firstChars(text: string, count: number): string {
  return Array.from(text).slice(0, count).join("");
}

export function provisionalTitle(prompt: string, fallback: string, language: string): string {
  const stripped = stripNoise(prompt);
  if (language.startsWith("en") && !CJK.test(prompt)) {
    return englishWords(stripped) || fallback;
  }
  const cleaned = cleanChineseTitle(stripped);
  let withoutPrefix = cleaned;
  for (const prefix of POLITE_PREFIXES) {
    if (cleaned.startsWith(prefix)) {
      withoutPrefix = cleaned.slice(prefix.length);
      break;
    }
  }
  return firstChars(withoutPrefix || cleaned || fallback, 8);
}

/** The agent's suggestion made into a title, or the provisional one when it does not qualify. */
export function generatedTitle(answer: string, provisional: string, language: string): string {
  const line = answer
    .split("\n")
    .map((l) => l.trim())
    .find(Boolean);
  if (!line) return provisional;
  if (language.startsWith("en")) {
    return englishWords(line.replace(/["'“”‘’`*_#]/g, "")) || provisional;
  }
  const cleaned = cleanChineseTitle(line);
  return Array.from(cleaned).length < 5 ? provisional : firstChars(cleaned, 8);
}

export function titlePrompt(prompt: string, language: string): string {
  const text = prompt.trim();
  if (language.startsWith("en")) {
    return [
      "Create a concise English conversation title for the user message below.",
      "Use 3 to 6 words. Output only the title, with no punctuation, quotes, explanation, or line break.",
      `User message: ${text}`,
    ].join("\n");
  }
  return [
    "请根据下面这条用户消息生成一个中文会话标题。",
    "要求：5到8个汉字或等价短标题；只输出标题本身；不要包含“会话记录”；不要标点、引号、解释或换行。",
    `用户消息：${text}`,
  ].join("\n");
}
