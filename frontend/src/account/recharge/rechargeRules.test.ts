import { describe, expect, it } from "vitest";
import {
  creditsPreview,
  formatTimeLeft,
  formatYuan,
  handoffUrl,
  memberNumberOf,
  offeredAmounts,
  orderStateOf,
  parseCustomAmount,
} from "./rechargeRules";

describe("recharge rules", () => {
  it.each([
    [{ amounts: ["50", 0, 10000, -5, "word"] }, [50]],
    [{ amounts: [] }, [20, 500, 2000]],
    [{ amounts: "20" }, [20, 500, 2000]],
    [null, [20, 500, 2000]],
    [{ amounts: [100, 9.5] }, [100, 9.5]],
  ])("offers the price list %j as %j", (config, amounts) => {
    expect(offeredAmounts(config)).toEqual(amounts);
  });

  it.each([
    ["9.99", null],
    ["10", 10],
    [" 10.5 ", 10.5],
    ["10.555", null],
    ["1e3", null],
    ["-20", null],
    ["", null],
  ])("reads the custom amount %j as %j", (text, amount) => {
    expect(parseCustomAmount(text)).toBe(amount);
  });

  it.each([
    [{ memberId: "007", id: 12 }, "12"],
    [{ memberId: "007" }, null],
    [{ member_id: " 42 " }, "42"],
    [{ memberId: 0, userId: 3.5, user_id: 9 }, "9"],
    [{ memberId: Number.MAX_SAFE_INTEGER + 1 }, null],
    [null, null],
  ])("finds the member number of %j: %j", (user, number) => {
    expect(memberNumberOf(user)).toBe(number);
  });

  it("shows amounts, credits and time in the interface language", () => {
    expect(formatYuan(2000, "en")).toBe("¥2,000");
    expect(formatYuan(10.5, "zh")).toBe("10.5元");
    expect(creditsPreview(10.5, "en")).toBe("2,625");
    expect(formatTimeLeft(180)).toBe("03:00");
    expect(formatTimeLeft(9)).toBe("00:09");
  });

  it("counts status 10 as paid as a number or a text, and 30 as closed", () => {
    expect([10, "10", 30, "30", "NOTPAY", undefined].map((status) => orderStateOf({ status }))).toEqual([
      "paid",
      "paid",
      "closed",
      "closed",
      "open",
      "open",
    ]);
  });

  it("hands the token over encoded, or opens the page without one", () => {
    expect(handoffUrl(" a b&c ")).toMatch(/\/billing\/recharge\?handoff=a%20b%26c$/);
    expect(handoffUrl("  ")).toMatch(/\/billing\/recharge$/);
  });
});
