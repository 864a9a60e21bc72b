// The member service's text contents (legal documents, credit notes), fetched
// by the page directly from the service's base address.
import { invokeCommand } from "../bridge";
import { i18next } from "../locales";

export interface TextContentEntry {
  key?: string;
  title?: string;
  contentMarkdown?: string;
}

function required(field: string): Error {
  return new Error(i18next.t("errors.fieldRequired", { field }));
}

export async function getTextContents(
  region: string,
  language: string,
  keys: string[],
  fetcher: typeof fetch = fetch,
): Promise<TextContentEntry[]> {
  const r = region.trim();
  const lang = language.trim();
  if (!r) throw required("region");
  if (!lang) throw required("language");
  const wanted = keys.map((k) => k.trim()).filter(Boolean);
  if (wanted.length === 0) throw required("keys");
  const base = String(await invokeCommand("mirevak_get_base_url"))
    .trim()
    .replace(/\/+$/, "");
  const query = new URLSearchParams({ region: r, language: lang, keys: wanted.join(",") });
  const response = await fetcher(`${base}/client/text-contents?${query}`, {
    headers: { Accept: "application/json", "X-Region": r },
  });
  if (!response.ok) {
    const body = await response.text().catch(() => "");
    throw new Error(body || i18next.t("errors.requestFailedHttp", { status: response.status }));
  }
  const envelope = (await response.json()) as { code?: unknown; msg?: unknown; data?: unknown };
  if (Number(envelope.code) !== 200 || (typeof envelope.code !== "number" && typeof envelope.code !== "string")) {
    throw new Error(
      typeof envelope.msg === "string" && envelope.msg ? envelope.msg : i18next.t("errors.requestFailed"),
    );
  }
  if (envelope.data === undefined || envelope.data === null) throw new Error(i18next.t("errors.responseMissingData"));
  return envelope.data as TextContentEntry[];
}
