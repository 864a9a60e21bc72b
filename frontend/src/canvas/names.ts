// Name and path helpers shared by the skill-canvas models. The workflow skills
// have written their files in several generations of layouts, so every
// comparison goes through these normalisers rather than raw paths.

export function normalizePath(path: string): string {
  return path.trim().replace(/\\/g, "/").replace(/^\/+/, "");
}

export function fileNameOf(path: string): string {
  const normalized = normalizePath(path);
  return normalized.slice(normalized.lastIndexOf("/") + 1);
}

export function stripExtension(name: string): string {
  return name.replace(/\.[^./]*$/, "").trim();
}

const SEP = "[_\\- ]";
const ENGLISH_SUFFIXES = [
  "from ref video",
  "from reference video",
  "main ref",
  "main reference",
  "ref image",
  "ref video",
  "reference image",
  "reference video",
  "turnaround",
  "thumbnail",
  "reference",
  "ref",
  "video",
  "voice",
  "audio",
].map((words) => words.split(" ").join(SEP));
const CHINESE_SUFFIXES = ["主参考", "多视图", "三视图", "主图", "参考图", "参考视频", "音色"];
const SUFFIX = new RegExp(
  `[_\\-\\s]*(?:${[`multi${SEP}?view`, ...ENGLISH_SUFFIXES, ...CHINESE_SUFFIXES].join("|")})$`,
  "i",
);

/** The asset name a file or label stands for, without reference-sheet suffixes and separators. */
export function cleanAssetName(text: string): string {
  let name = text.trim();
  for (let i = 0; i < 4; i += 1) {
    const next = name.replace(SUFFIX, "");
    if (next === name) break;
    name = next;
  }
  return name
    .replace(/^character[_\-\s]+/i, "")
    .replace(/[_\-\s]+/g, " ")
    .trim();
}

export function assetNameKey(text: string): string {
  return cleanAssetName(text)
    .replace(/[^\p{L}\p{N}]/gu, "")
    .toLowerCase();
}

export function looseNameKey(text: string): string {
  return assetNameKey(stripExtension(text));
}

/** The id of a media item on a canvas: its kind, then its cleaned name (or the text itself when cleaning leaves nothing). */
export function canvasMediaId(prefix: string, text: string): string {
  return `${prefix}:${cleanAssetName(text) || text}`;
}

/** Episode and scene tokens of a text: EP2 SC05 gives ep2sc5 and ep2; a lone EP3 gives ep3. */
export function sceneTokens(text: string): string[] {
  const tokens = new Set<string>();
  const paired = /EP[\s_-]*(\d+)[\s_-]*SC[\s_-]*(\d+)/gi;
  for (const match of text.matchAll(paired)) {
    const episode = Number(match[1]);
    tokens.add(`ep${episode}sc${Number(match[2])}`);
    tokens.add(`ep${episode}`);
  }
  for (const match of text.replace(paired, " ").matchAll(/EP[\s_-]*(\d+)/gi)) {
    tokens.add(`ep${Number(match[1])}`);
  }
  return [...tokens];
}

/** The EP code found in a path, such as EP02, or "". */
export function episodeCodeOf(text: string): string {
  const match = /EP[\s_-]*(\d+)/i.exec(text);
  return match ? `EP${match[1].padStart(2, "0")}` : "";
}

const zhCollator = new Intl.Collator("zh-Hans-CN");
const numericCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function compareNames(a: string, b: string): number {
  return zhCollator.compare(a, b);
}

export function compareNumeric(a: string, b: string): number {
  return numericCollator.compare(a, b);
}
