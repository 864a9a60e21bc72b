// The security policies the desktop shell serves the page's HTML with, for
// the browser flows' page server, so that the flows see what users see: the
// application's policy with the hashes of the page's scripts (in the order of
// their asset names) for the page, and the preview document's own policy for
// it. The policy texts are the program's own files.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, sep } from "node:path";

const POLICIES = join(import.meta.dirname, "..", "..", "src", "app", "assets", "data");
const policyText = (name) => readFileSync(join(POLICIES, name), "utf8").trim();

function assetKeys(dir, root = dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((item) =>
    item.isDirectory()
      ? assetKeys(join(dir, item.name), root)
      : [`/${relative(root, join(dir, item.name)).split(sep).join("/")}`],
  );
}

/** The policy of each HTML file of `distDir` by its path ("/index.html"), as the shell serves it. */
export function servedPolicies(distDir) {
  const keys = assetKeys(distDir).sort();
  const hashes = keys
    .filter((key) => /\.m?js$/.test(key))
    .map(
      (key) =>
        `'sha256-${createHash("sha256")
          .update(readFileSync(join(distDir, key)))
          .digest("base64")}'`,
    );
  const page = policyText("page_security_policy.txt")
    .split(";")
    .map((directive) => directive.trim())
    .filter(Boolean)
    .map((directive) => (/^script-src(\s|$)/i.test(directive) ? [directive, ...hashes].join(" ") : directive))
    .join("; ");
  const preview = policyText("preview_security_policy.txt");
  return new Map(
    keys.filter((key) => key.endsWith(".html")).map((key) => [key, key === "/preview.html" ? preview : page]),
  );
}
