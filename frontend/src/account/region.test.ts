import { describe, expect, it } from "vitest";
import { en } from "../locales/en";
import { accountInitial, describeRegionMismatch, displayNameOf, localizeLoginFailure } from "./region";

// A translator over the English tree, enough to see which text was chosen.
function t(key: string, options?: Record<string, unknown>): string {
  const text = key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en);
  return String(text).replace(/\{\{(\w+)\}\}/g, (_, name) => String(options?.[name] ?? ""));
}

describe("region mismatch", () => {
  it.each([
    ["EN", "CN", "(EN) doesn't match this app edition (CN). Please download and use the international edition"],
    ["CN", "EN", "(CN) doesn't match this app edition (EN). Please download and use the mainland China edition"],
    [undefined, "CN", "This account belongs to a different client region."],
    ["JP", "CN", "This account belongs to a different client region."],
  ])("account %j in build %j", (account, build, expected) => {
    expect(describeRegionMismatch(account, build, t)).toContain(expected);
  });

  it("localises the native mismatch sentence and leaves other failures alone", () => {
    expect(localizeLoginFailure("登录账号区域 CN 与当前发行区域 EN 不一致", t)).toContain("mainland China edition");
    expect(localizeLoginFailure(new Error("登录账号区域 EN 与当前发行区域 CN 不一致"), t)).toContain(
      "international edition",
    );
    expect(localizeLoginFailure("登录失败：未获取到 token", t)).toBe("登录失败：未获取到 token");
  });
});

describe("account names", () => {
  it.each([
    [{ username: "  ", userName: "Ann", nickname: "A" }, "Ann"],
    [{ nickName: " Bo " }, "Bo"],
    [{ username: 7 }, null],
    [null, null],
  ])("display name of %j is %j", (user, expected) => {
    expect(displayNameOf(user)).toBe(expected);
  });

  it.each([
    ["mira", "M"],
    ["", "?"],
    ["  ", "?"],
    ["张三", "张"],
  ])("initial of %j is %j", (name, expected) => {
    expect(accountInitial(name)).toBe(expected);
  });
});
