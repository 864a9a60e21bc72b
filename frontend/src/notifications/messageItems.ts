// Announcements and notifications as the page keeps them, and the timing of
// their refreshes.
import { invokeCommand } from "../bridge";

export type MessageKind = "announcement" | "notification";

export interface MessageItem {
  announcementId: string;
  title: string;
  content: string;
  lang?: string;
}

export const CLIENT = "vorn";
export const UNREAD_PAGE_SIZE = 50;

/** The items of an answer (a list, or an object with `rows`) that have a title; ids become text. */
export function itemsOf(answer: unknown): MessageItem[] {
  const list = Array.isArray(answer) ? answer : (answer as { rows?: unknown } | null)?.rows;
  if (!Array.isArray(list)) return [];
  return list.flatMap((raw) => {
    if (!raw || typeof raw !== "object") return [];
    const item = raw as Record<string, unknown>;
    if (typeof item.title !== "string" || !item.title.trim()) return [];
    return [
      {
        ...item,
        announcementId: String(item.announcementId ?? ""),
        title: item.title,
        content: typeof item.content === "string" ? item.content : "",
        lang: typeof item.lang === "string" ? item.lang : undefined,
      },
    ];
  });
}

export function historyOf(answer: unknown): { rows: MessageItem[]; total: number } {
  const total = Number((answer as { total?: unknown } | null)?.total);
  return { rows: itemsOf(answer), total: Number.isFinite(total) ? total : 0 };
}

/** The list, mark-read and history commands of one kind. */
export function messageApi(kind: MessageKind) {
  const command = <T extends string>(action: T) => `mirevak_${kind}_${action}` as const;
  return {
    listUnread: (lang: string) =>
      invokeCommand(command("list_unread"), { client: CLIENT, lang, pageNum: 1, pageSize: UNREAD_PAGE_SIZE }).then(
        itemsOf,
      ),
    markRead: (id: string, lang: string) => invokeCommand(command("mark_read"), { id, client: CLIENT, lang }),
    listHistory: (lang: string, pageSize: number) =>
      invokeCommand(command("list_history"), { client: CLIENT, lang, pageNum: 1, pageSize }).then(historyOf),
  };
}

/** A notification id from the live stream: 1 to 19 digits, no leading zero. */
export function acceptableNotificationId(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return /^[1-9]\d{0,18}$/.test(trimmed) ? trimmed : null;
}

const jitter = (ms: number, random: () => number) => Math.round(ms * (0.85 + random() * 0.3));

/** Refresh timing of one kind: the steady delays, the back-off and the focus threshold. */
export interface RefreshTiming {
  delay(failures: number, hidden: boolean, random?: () => number): number;
  focusAfterMs: number;
}

export const ANNOUNCEMENT_TIMING: RefreshTiming = {
  delay(failures, hidden, random = Math.random) {
    if (failures === 0) return hidden ? 720_000 : 180_000;
    return jitter(Math.min(900_000, 60_000 * 2 ** Math.min(failures - 1, 4)), random);
  },
  focusAfterMs: 45_000,
};

export const NOTIFICATION_TIMING: RefreshTiming = {
  delay(failures, hidden, random = Math.random) {
    const base = hidden ? 7_200_000 : 60_000;
    if (failures === 0) return base;
    return jitter(Math.min(7_200_000, base * 2 ** Math.min(failures - 1, 2)), random);
  },
  focusAfterMs: 600_000,
};
