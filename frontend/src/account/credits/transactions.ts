// Credit transactions as the member service pages them, read into one row
// shape whatever names the service used for each field.

export type Direction = "debit" | "credit";

export interface TransactionRow {
  id: string;
  transactionNo: string;
  rawType: string | null;
  type: string;
  description: string;
  amount: number | null;
  balance: number | null;
  createdAt: string;
  status: string;
  direction: Direction;
}

export interface TransactionPage {
  rows: TransactionRow[];
  total: number | null;
  totalPages: number | null;
  page: number;
  pageSize: number;
}

type Language = "en" | "zh";
type Bag = Record<string, unknown>;

const TYPE_LABELS: Record<string, { zh: string; en: string }> = {
  RECHARGE: { zh: "充值", en: "Recharge" },
  CONSUME: { zh: "消费", en: "Consume" },
  FREEZE: { zh: "冻结", en: "Placed on hold" },
  REFUND: { zh: "退款", en: "Refund" },
  UNFREEZE: { zh: "解冻", en: "Released" },
  ADJUST: { zh: "调整", en: "Adjustment" },
};
const TYPE_ALIASES: Record<string, string> = {
  充值: "RECHARGE",
  消费: "CONSUME",
  冻结: "FREEZE",
  退款: "REFUND",
  解冻: "UNFREEZE",
  调整: "ADJUST",
};

const STATUS_LABELS: Record<string, { zh: string; en: string }> = {
  PENDING: { zh: "待处理", en: "Pending" },
  SUCCESS: { zh: "成功", en: "Success" },
  FAILED: { zh: "失败", en: "Failed" },
  REFUNDED: { zh: "已退款", en: "Refunded" },
  CANCELLED: { zh: "已取消", en: "Cancelled" },
};
const STATUS_ALIASES: Record<string, string> = {
  "0": "PENDING",
  "1": "SUCCESS",
  "2": "FAILED",
  "3": "REFUNDED",
  "4": "CANCELLED",
  CANCELED: "CANCELLED",
  待处理: "PENDING",
  成功: "SUCCESS",
  失败: "FAILED",
  已退款: "REFUNDED",
  已取消: "CANCELLED",
};

function labelOf(
  key: string | null,
  labels: Record<string, { zh: string; en: string }>,
  aliases: Record<string, string>,
  language: Language,
): string | null {
  if (key === null) return null;
  for (const candidate of [key, key.toUpperCase()]) {
    const name = labels[candidate] ? candidate : aliases[candidate];
    if (name && labels[name]) return labels[name][language];
  }
  return null;
}

/** A non-blank text, or a finite number as its text. */
function textOf(value: unknown): string | null {
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : null;
  if (typeof value === "string" && value.trim()) return value.trim();
  return null;
}

/** A finite number, or a text that reads as one once commas are removed. */
function numberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim()) {
    const parsed = Number(value.replace(/,/g, "").trim());
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

const firstText = (bag: Bag, keys: string[]) => keys.map((k) => textOf(bag[k])).find((v) => v !== null) ?? null;
const firstNumber = (bag: Bag, keys: string[]) => keys.map((k) => numberOf(bag[k])).find((v) => v !== null) ?? null;
const isBag = (value: unknown): value is Bag => typeof value === "object" && value !== null && !Array.isArray(value);

const ROW_LISTS = ["records", "rows", "list", "items"];

/** The rows, and the object that holds them (the answer or one of its members). */
function rowsOf(answer: Bag): { rows: unknown[]; holder: Bag } {
  for (const key of [...ROW_LISTS, "data"]) {
    const value = answer[key];
    if (Array.isArray(value)) return { rows: value, holder: answer };
    if (isBag(value)) {
      const inner = ROW_LISTS.map((k) => value[k]).find(Array.isArray);
      if (inner) return { rows: inner, holder: value };
    }
  }
  return { rows: [], holder: answer };
}

/** A paging member from the answer, its `page` object, then the object holding the rows. */
function pagingOf(answer: Bag, holder: Bag, keys: string[]): number | null {
  const sources = [answer, isBag(answer.page) ? answer.page : {}, holder];
  for (const source of sources) {
    const value = firstNumber(source, keys);
    if (value !== null) return value;
  }
  return null;
}

const whole = (value: number | null, fallback: number) => (value === null ? fallback : Math.max(1, Math.floor(value)));

function rowOf(bag: Bag, position: number, language: Language): TransactionRow {
  const rawType = firstText(bag, ["transactionType", "changeType", "type", "bizType"]);
  const typeLabel = labelOf(rawType, TYPE_LABELS, TYPE_ALIASES, language);
  const type = typeLabel ?? rawType ?? "-";
  const amount = firstNumber(bag, ["amount", "changeAmount", "credits", "credit", "integral", "num"]);
  const statusCode = firstText(bag, ["status", "statusCode", "statusEnum"]);
  const statusName = firstText(bag, ["statusName"]);
  const status =
    labelOf(statusCode, STATUS_LABELS, STATUS_ALIASES, language) ??
    labelOf(statusName, STATUS_LABELS, STATUS_ALIASES, language) ??
    statusName ??
    statusCode ??
    "-";
  const isRecharge = rawType === "RECHARGE" || rawType === "充值";
  const description =
    firstText(bag, ["description"]) ??
    firstText(bag, ["remark", "title", "source", "memo", "bizTypeName", "typeName", "businessType"]) ??
    (isRecharge ? type : "-");
  // The direction follows the type whatever its letter case ("consume" is
  // spending too), else the amount's sign.
  const typeName = rawType === null ? null : (TYPE_ALIASES[rawType] ?? rawType.toUpperCase());
  let direction: Direction;
  if (typeName === "CONSUME" || typeName === "FREEZE") direction = "debit";
  else if (typeName === "RECHARGE" || typeName === "REFUND" || typeName === "UNFREEZE") direction = "credit";
  else direction = amount !== null && amount < 0 ? "debit" : "credit";
  return {
    id: firstText(bag, ["id", "transactionId", "transactionNo", "orderNo", "serialNo"]) ?? `row-${position}`,
    transactionNo: firstText(bag, ["transactionNo", "transaction_no", "transactionId", "orderNo", "serialNo"]) ?? "-",
    rawType,
    type,
    description,
    amount,
    balance: firstNumber(bag, ["afterBalance", "balance", "surplusCredits", "remainCredits"]),
    createdAt: firstText(bag, ["createTime", "createdAt", "gmtCreate", "time", "transactionTime"]) ?? "",
    status,
    direction,
  };
}

export function normalizeTransactions(
  answer: unknown,
  page: number,
  pageSize: number,
  language: Language,
): TransactionPage {
  const toRows = (list: unknown[]) =>
    list.flatMap((row, i) => (isBag(row) ? [rowOf(row, (page - 1) * pageSize + i, language)] : []));
  if (Array.isArray(answer)) return { rows: toRows(answer), total: null, totalPages: null, page, pageSize };
  if (!isBag(answer)) return { rows: [], total: null, totalPages: null, page, pageSize };
  const { rows, holder } = rowsOf(answer);
  const paging = (keys: string[]) => pagingOf(answer, holder, keys);
  const pages = paging(["pages", "totalPages", "pageCount"]);
  return {
    rows: toRows(rows),
    total: paging(["total", "totalCount", "count"]),
    totalPages: pages === null ? null : Math.max(1, Math.floor(pages)),
    page: whole(paging(["pageNum", "current", "page"]), page),
    pageSize: whole(paging(["pageSize", "size", "limit"]), pageSize),
  };
}

/** The number of pages: the answer's count, else from the total, else unknown. */
export function totalPagesOf(result: TransactionPage, pageSize: number): number | null {
  if (result.totalPages !== null && result.totalPages > 0) return result.totalPages;
  if (result.total !== null && result.total > 0) return Math.max(1, Math.ceil(result.total / pageSize));
  return null;
}

/** An amount in zh-CN grouping with at most two decimals; signed by direction when asked. */
export function formatCreditAmount(value: number | null, direction?: Direction): string {
  if (value === null) return "--";
  const text = Math.abs(value).toLocaleString("zh-CN", { maximumFractionDigits: 2 });
  if (!direction) return value < 0 ? `-${text}` : text;
  return `${direction === "debit" ? "-" : "+"}${text}`;
}
