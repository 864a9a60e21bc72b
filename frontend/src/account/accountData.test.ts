import { describe, expect, it } from "vitest";
import { accountSummaryOf, creditsOfBalance, formatCredits, frozenCreditsOf, numberOf } from "./accountData";

describe("account data", () => {
  it.each([
    [12, 12],
    [" 1,234.5 ", 1234.5],
    ["", null],
    ["abc", null],
    [Infinity, null],
    [null, null],
  ])("reads %j as %j", (value, expected) => {
    expect(numberOf(value)).toBe(expected);
  });

  it("takes credits only from the answer's own members", () => {
    expect(creditsOfBalance({ data: { wallet: { credits: "1,234.5" } } })).toBeNull();
    expect(creditsOfBalance({ credits: "1,234.5" })).toBe(1234.5);
    expect(creditsOfBalance(42)).toBe(42);
  });

  it("finds frozen credits in the containers", () => {
    expect(frozenCreditsOf({ data: { quota: { frozen_amount: "30" } } })).toBe(30);
  });

  it("finds the parent account inside a container, and its credits inside it", () => {
    expect(accountSummaryOf({ data: { parentAccount: { nickname: "Studio", balance: 80 } } }, null)).toEqual({
      name: "Studio",
      credits: 80,
    });
  });

  it("takes the name from one source and the credits from the other", () => {
    expect(accountSummaryOf({ parentCredits: 5 }, { parentName: "Lead" })).toEqual({ name: "Lead", credits: 5 });
    expect(accountSummaryOf({ credits: 5 }, { nickname: "x" })).toBeNull();
  });

  it("survives an answer that refers to itself", () => {
    const loop: Record<string, unknown> = {};
    loop.data = loop;
    expect(accountSummaryOf(loop, null)).toBeNull();
  });

  it.each([
    [null, "--"],
    [12345.678, "12,345.68"],
    [0, "0"],
  ])("formats %j as %j", (value, expected) => {
    expect(formatCredits(value)).toBe(expected);
  });
});
