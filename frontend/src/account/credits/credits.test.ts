import { describe, expect, it } from "vitest";
import { cleanCreditNote } from "./creditNote";
import { formatCreditAmount, normalizeTransactions, totalPagesOf } from "./transactions";

describe("normalizeTransactions", () => {
  it("finds rows and paging under data, and counts pages from the total", () => {
    const page = normalizeTransactions({ data: { records: [{ id: 1 }], total: 61 } }, 2, 30, "en");
    expect(page.rows.map((r) => r.id)).toEqual(["1"]);
    expect(page.total).toBe(61);
    expect(totalPagesOf(page, 30)).toBe(3);
    expect(totalPagesOf(normalizeTransactions([], 1, 30, "en"), 30)).toBeNull();
    expect(normalizeTransactions({ rows: [], page: { pageNum: "4", pages: 9 } }, 1, 30, "en")).toMatchObject({
      page: 4,
      totalPages: 9,
    });
  });

  it.each([
    // type as written, amount, language → label, direction, shown amount
    ["consume", 5, "zh", "消费", "debit", "-5"],
    ["退款", 8, "en", "Refund", "credit", "+8"],
    ["CONSUME", 5, "en", "Consume", "debit", "-5"],
    ["充值", "1,000.5", "zh", "充值", "credit", "+1,000.5"],
    ["BONUS", -3, "en", "BONUS", "debit", "-3"],
    [undefined, 2, "en", "-", "credit", "+2"],
  ])("reads type %j with amount %j in %s", (type, amount, language, label, direction, shown) => {
    const [row] = normalizeTransactions([{ type, amount }], 1, 30, language as "en" | "zh").rows;
    expect([row.type, row.direction, formatCreditAmount(row.amount, row.direction)]).toEqual([label, direction, shown]);
  });

  it("takes each field from the first name that holds a value", () => {
    const [row, second] = normalizeTransactions(
      {
        list: [
          {
            transactionId: "T9",
            bizType: "RECHARGE",
            remark: " ",
            statusName: "已取消",
            surplusCredits: "2,500",
            gmtCreate: "2026-01-02",
          },
          "not a row",
          { statusCode: 7, title: "Picture" },
        ],
      },
      2,
      30,
      "en",
    ).rows;
    expect(row).toMatchObject({
      id: "T9",
      transactionNo: "T9",
      description: "Recharge",
      status: "Cancelled",
      balance: 2500,
      createdAt: "2026-01-02",
    });
    expect(second).toMatchObject({ id: "row-32", transactionNo: "-", status: "7", description: "Picture" });
  });
});

describe("cleanCreditNote", () => {
  it.each([
    ["说明\n1. 图片10积分；2. 音色自动匹配免费；3. 视频40积分；", "说明\n1. 图片10积分；2. 视频40积分。"],
    ["1、a\n2、对口型视频   \n\n\n3、b", "1、a\n2、b"],
    ["no items at all;", "no items at all;"],
    ["Version 1.5 costs 2. more", "Version 1.5 costs 1. more"],
  ])("cleans %j", (text, cleaned) => {
    expect(cleanCreditNote(text)).toBe(cleaned);
  });
});
