// What a problem report must not carry away: credentials, e-mail addresses,
// phone numbers, the user's own folders and long opaque blobs.

const PATH_END = "[^\\s\"'`<>]";
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// A key or value may stand in quotes, also escaped ones of JSON inside a text:
// {"auth.token": "s3cr3t"}, {\"Authorization\": \"Bearer …\"}.
const QUOTE = `(?:\\\\?["'])?`;
const QUOTED_VALUE = `\\\\?"[^"\\\\\\n]+\\\\?"|'[^'\\n]+'`;

const RULES: [RegExp, string][] = [
  [
    new RegExp(`(authorization${QUOTE}\\s*[:=]\\s*${QUOTE}(?:(?:bearer|basic)\\s+)?)[^\\s"'\\\\]+`, "gi"),
    "$1[REDACTED]",
  ],
  // Dots may follow the first four characters; a dot that ends the sentence stays.
  [/\b(?:sk|sf|pk|api)[-_][A-Za-z0-9_-]{4}[A-Za-z0-9_.-]{3,}[A-Za-z0-9_-]/g, "[REDACTED]"],
  // The key goes with its value: "auth.token", "x-auth-token", "access_token" in an address.
  [
    new RegExp(
      `${QUOTE}(?<![\\w.-])[\\w.-]*token[\\w.-]*${QUOTE}\\s*(?:\\bis\\b|:|=)\\s*(?:${QUOTED_VALUE}|[A-Za-z0-9._~+/=-]{4,})`,
      "gi",
    ),
    "[REDACTED]",
  ],
  [/[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/g, "[REDACTED_EMAIL]"],
  [/(?<!\d)(?:\+?86[-\s]?)?1[3-9]\d[-\s]?\d{4}[-\s]?\d{4}(?!\d)/g, "[REDACTED_PHONE]"],
];

// A path that starts where a word or an address goes on is part of an address
// ("https://example.com/home/page") and stays whole.
const PATH_START = "(?<![\\w.~%-])";
const USER_PATHS: RegExp[] = [
  new RegExp(`${PATH_START}/Users/${PATH_END}+`, "g"),
  new RegExp(`[A-Za-z]:\\\\Users\\\\${PATH_END}+`, "gi"),
  new RegExp(`${PATH_START}/home/${PATH_END}+`, "g"),
];

const BLOB = /(?<![A-Za-z0-9+/=_-])[A-Za-z0-9+/=_-]{64,}(?![A-Za-z0-9+/=_-])/g;

/**
 * The text with its secrets and personal details replaced by markers. Paths
 * in the user's folders go, on every system: the macOS and Windows user
 * folders, "/home/<name>/…", and `homeDir` wherever it lies.
 */
export function redactReportText(text: string, homeDir: string | null = null): string {
  let out = text;
  for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement);
  const home = homeDir?.replace(/\/+$/, "");
  if (home && home.length > 1) {
    out = out.replace(new RegExp(`${PATH_START}${escape(home)}(?![^/\\s"'\`<>])${PATH_END}*`, "g"), "[REDACTED_PATH]");
  }
  for (const pattern of USER_PATHS) out = out.replace(pattern, "[REDACTED_PATH]");
  return out.replace(BLOB, "[REDACTED_BLOB]");
}
