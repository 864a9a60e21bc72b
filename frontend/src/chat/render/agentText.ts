// Preparing agent text for display: the agent's internal guidance and
// reminder blocks are hidden, and paths into its skill folders and the
// project's hidden folder become the words "内部文件".

export const INTERNAL_FILE = "内部文件";
const SOURCE_HEADINGS = ["可参考", "参考", "来源", "依据", "相关文件", "内部文件", "内部路径", "机器文件"];

export function normalizeLineEndings(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

function isInternalGuidance(text: string): boolean {
  if (!/^\.?\s*Security reviews are always run at high review effort/.test(text)) return false;
  return (
    /^\s*[-*]\s*add-project-skill:.*Use this skill/m.test(text) &&
    /^\s*[-*]\s*add-to-changelog:.*Use this skill/m.test(text)
  );
}

export function hideInternalBlocks(text: string): string {
  if (isInternalGuidance(text)) return "";
  const stripped = text.replace(/<system-reminder\b[^>]*>[\s\S]*?<\/system-reminder>/g, "");
  if (stripped === text) return text;
  return stripped
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{2,}/g, "\n")
    .trim();
}

const INTERNAL_SEGMENT = /(^|[\\/])(agent-skills|\.mirevak)([\\/]|$)/;
const BOUNDARY = "`'\"<>()，。；;、\\s";
const BARE_PATH = new RegExp(
  `(^|[${BOUNDARY}])((?:[A-Za-z]:[\\\\/]|~/|\\.{1,2}/)?(?:[^${BOUNDARY}]*[\\\\/])?(?:agent-skills|\\.mirevak)(?:[\\\\/][^${BOUNDARY}]*)?)(?=$|[${BOUNDARY}])`,
  "g",
);
const MD_LINK = /\[([^\]]*)\]\(([^)\s]*)\)/g;
const REPEATED = new RegExp(`\`?${INTERNAL_FILE}\`?(?:\\s*(?:[,，、;；和&])\\s*\`?${INTERNAL_FILE}\`?)+`, "g");

function replaceInLine(line: string): string {
  if (!line.includes("agent-skills") && !line.includes(".mirevak")) return line;
  let out = line.replace(MD_LINK, (whole, _label: string, target: string) =>
    !/^https?:\/\//i.test(target) && INTERNAL_SEGMENT.test(target) ? INTERNAL_FILE : whole,
  );
  out = out.replace(BARE_PATH, (whole, lead: string, path: string) =>
    path.includes("://") ? whole : `${lead}${INTERNAL_FILE}`,
  );
  return out.replace(REPEATED, INTERNAL_FILE);
}

/** Process notes and activity titles: the replacement only. */
export function replaceInternalPaths(text: string): string {
  return text.split("\n").map(replaceInLine).join("\n");
}

const ONLY_REFERENCES = new RegExp(
  `^(?:\\s*(?:[-*+]|\\d+[.)]|>)\\s+)?(?:${INTERNAL_FILE}|[\\s\`'"“”‘’()[\\]{}<>:：,，.。;；、/\\\\|_-])*$`,
);
const SOURCE_HEADING = new RegExp(
  `^\\s*(?:[-*+]\\s+)?(?:\\*\\*)?(?:${SOURCE_HEADINGS.join("|")})(?:\\*\\*)?\\s*[:：]\\s*$`,
);

/** Message text: the replacement, lines holding only internal references dropped, and their empty headings. */
export function cleanMessageText(raw: string): string {
  const text = hideInternalBlocks(normalizeLineEndings(raw));
  const lines = text.split("\n");
  const kept: (string | null)[] = lines.map((line) => {
    const replaced = replaceInLine(line);
    return replaced !== line && replaced.includes(INTERNAL_FILE) && ONLY_REFERENCES.test(replaced) ? null : replaced;
  });
  for (let i = 0; i < kept.length; i++) {
    const line = kept[i];
    if (line === null || !SOURCE_HEADING.test(line)) continue;
    let j = i + 1;
    let droppedAny = false;
    while (j < kept.length && (kept[j] === null || kept[j]!.trim() === "")) {
      if (kept[j] === null) droppedAny = true;
      j += 1;
    }
    if (droppedAny) kept[i] = null;
  }
  return kept
    .filter((l): l is string => l !== null)
    .join("\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
