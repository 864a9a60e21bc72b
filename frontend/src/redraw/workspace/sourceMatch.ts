// Which source video a redrawn video was made from, so the two can be played
// side by side: the episode or clip number of the result picks among the
// project's videos that are not themselves generated.
import type { WorkspaceEntry } from "../../bridge/records";
import { chineseNumeral, chineseNumeralPattern } from "../../shared/lib/chineseNumerals";
import { normalizeProjectPath } from "../../shared/lib/projectPath";
import { isEpisodeGroupVideoPath, isFinalVideoPath } from "../model/classifiers";

const videoFile = /\.(?:m4v|mov|mp4|mpeg|mpg|webm)$/;
const generatedFolders = ["视频片段/视频/", "转绘后内容/视频片段/视频/", "合成/"];
const generatedSegments = [
  "mirevak-output/",
  "generated-video/",
  "final-preview/",
  "outputs/final/",
  "outputs/segments/",
  "videos/final/",
  "videos/segments/",
];
const generatedWords = ["redraw", "remake", "preview", "normalized", "转绘", "重制", "预览", "规范化", "成片", "合成"];

const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const baseOf = (path: string) => nameOf(path).replace(/\.[^.]*$/, "");

function isGenerated(path: string): boolean {
  const name = nameOf(path);
  return (
    isEpisodeGroupVideoPath(path) ||
    isFinalVideoPath(path) ||
    generatedFolders.some((folder) => path.startsWith(folder)) ||
    /(?:^|\/)视频\/(?:成片|片段|质检)\//.test(path) ||
    generatedSegments.some((segment) => path.includes(segment)) ||
    /gu\d+.*(?:redraw|remake)/.test(name) ||
    generatedWords.some((word) => name.includes(word))
  );
}

function candidateScore(path: string): number {
  const name = nameOf(path);
  if (path.startsWith("原视频/") || path.includes("/原视频/")) return 0;
  if (path.includes(".mirevak/uploads/")) return 0;
  if (["原片", "中文", "source", "original"].some((word) => name.includes(word))) return 10;
  if (path.includes(".mirevak/source_proxy/")) return 40;
  if (/uploads?|inputs?|source-video|source|原片/.test(path)) return 20;
  return path.includes("/") ? 50 : 30;
}

const token = (body: string) => new RegExp(`(?:^|[^a-z0-9])${body}(?![0-9])`);

/** The episode a result names: episode N, ep N, e N, 第N集 or 第…集 in numerals. */
function episodeOfResult(path: string): number | null {
  const forms = [token("episode[-_ ]?0*(\\d+)"), token("ep[-_ ]?0*(\\d+)"), token("e[-_ ]?0*(\\d+)")];
  for (const form of forms) {
    const match = form.exec(path);
    if (match) return Number(match[1]);
  }
  const digits = /第\s*0*(\d+)\s*集/.exec(path);
  if (digits) return Number(digits[1]);
  const numeral = new RegExp(`第(${chineseNumeralPattern})集`).exec(path);
  return numeral ? chineseNumeral(numeral[1]) : null;
}

function episodeMatchScore(path: string, n: number): number | null {
  const base = baseOf(path);
  const two = String(n).padStart(2, "0");
  const three = String(n).padStart(3, "0");
  if (/^\d+$/.test(base) && Number(base) === n) return 0;
  if (token(`episode[-_ ]?0*${n}`).test(base)) return 1;
  if (token(`ep[-_ ]?${two}`).test(base) || token(`e[-_ ]?${three}`).test(base)) return 2;
  if (new RegExp(`第0*${n}集`).test(base)) return 3;
  const numeral = new RegExp(`第(${chineseNumeralPattern})集`).exec(base);
  return numeral && chineseNumeral(numeral[1]) === n ? 3 : null;
}

function sequenceOfResult(path: string): number | null {
  const match =
    token("u[-_ ]?0*(\\d+)").exec(path) ?? token("clip[-_ ]?0*(\\d+)").exec(path) ?? /片段0*(\d+)/.exec(path);
  return match ? Number(match[1]) : null;
}

function sequenceMatchScore(path: string, n: number): number | null {
  const base = baseOf(path);
  const two = String(n).padStart(2, "0");
  if (/^\d+$/.test(base) && Number(base) === n) return 0;
  if (token(`clip[-_ ]?0*${n}`).test(base) || new RegExp(`片段[-_ ]?0*${n}(?!\\d)`).test(base)) return 1;
  if (token(`(?:source|src|video)[-_ ]?0*${n}`).test(base)) return 2;
  if (token(`(?:${two}|${String(n).padStart(3, "0")})`).test(base)) return 3;
  return null;
}

type Candidate = { entry: WorkspaceEntry; path: string; score: number };

function best(candidates: Candidate[], matchScore: (path: string) => number | null): WorkspaceEntry | null {
  const ranked = candidates
    .map((c) => ({ ...c, match: matchScore(c.path) }))
    .filter((c): c is Candidate & { match: number } => c.match !== null)
    .sort((a, b) => a.match - b.match || a.score - b.score || a.path.length - b.path.length);
  return ranked[0]?.entry ?? null;
}

export function matchSourceVideo(entries: WorkspaceEntry[], result: string): WorkspaceEntry | null {
  const lower = (path: string) => normalizeProjectPath(path).toLowerCase();
  const target = lower(result);
  const candidates = entries
    .filter((entry) => !entry.isDir)
    .map((entry) => ({ entry, path: lower(entry.path) }))
    .filter(({ path }) => path !== target && videoFile.test(path) && !isGenerated(path))
    .map((c) => ({ ...c, score: candidateScore(c.path) }))
    .filter((c) => c.score < 100);
  const episode = episodeOfResult(target);
  if (episode !== null) return best(candidates, (path) => episodeMatchScore(path, episode));
  const sequence = sequenceOfResult(target);
  if (sequence !== null) return best(candidates, (path) => sequenceMatchScore(path, sequence));
  return candidates.length === 1 ? candidates[0].entry : null;
}
