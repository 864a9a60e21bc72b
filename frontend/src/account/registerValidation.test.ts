import { describe, expect, it } from "vitest";
import {
  firstIssue,
  phoneFieldOrder,
  validateEmailForm,
  validatePhoneForm,
  type EmailForm,
  type PhoneForm,
} from "./registerValidation";

const valid: PhoneForm = {
  subjectType: "personal",
  username: "mira",
  phone: "13812345678",
  smsCode: "123456",
  password: "secret1",
  confirmPassword: "secret1",
  nickname: "Mira",
  organizationName: "",
  teamSize: "",
  acceptedLegal: true,
};

describe("phone registration", () => {
  it("accepts a complete form", () => {
    expect(validatePhoneForm(valid)).toEqual({});
  });

  it.each([
    [
      { password: " abcdef", confirmPassword: " abcdef" },
      { password: ["passwordWhitespace"], confirmPassword: ["passwordWhitespace"] },
    ],
    [{ password: "abc", confirmPassword: "abc" }, { password: ["passwordMin"] }],
    [
      { password: "a".repeat(21), confirmPassword: "b" },
      { password: ["passwordMax"], confirmPassword: ["passwordMismatch"] },
    ],
    [{ phone: "12812345678" }, { phone: ["phone"] }],
    [{ smsCode: "12345" }, { smsCode: ["smsCode"] }],
    [{ username: "ab" }, { username: ["usernameMin"] }],
    [{ nickname: "" }, { nickname: ["nicknameRequired"] }],
    [{ acceptedLegal: false }, { acceptedLegal: ["legal"] }],
    [{ subjectType: "organization", organizationName: "Studio", teamSize: "2.5" }, { teamSize: ["teamSizeInteger"] }],
    [{ subjectType: "organization", organizationName: "Studio", teamSize: "0" }, { teamSize: ["teamSizePositive"] }],
    [{ subjectType: "organization", organizationName: "Studio", teamSize: "" }, { teamSize: ["teamSizeNumber"] }],
  ] as [Partial<PhoneForm>, Record<string, string[]>][])("%j fails with %j", (change, issues) => {
    expect(validatePhoneForm({ ...valid, ...change })).toEqual(issues);
  });

  it("names the first failing field in display order, not in rule order", () => {
    // The password rules run before the nickname rules, but the nickname is shown first.
    const issues = validatePhoneForm({ ...valid, nickname: "", password: "abc", confirmPassword: "abc" });
    expect(firstIssue(issues, phoneFieldOrder("personal"))).toEqual({ field: "nickname", issue: "nicknameRequired" });
  });
});

describe("e-mail registration", () => {
  const form: EmailForm = { email: "a@b.co", password: "secret1", confirmPassword: "secret1", acceptedLegal: true };
  it.each([
    [{}, {}],
    [{ email: "" }, { email: ["emailRequired"] }],
    [{ email: "a b@c.d" }, { email: ["email"] }],
    [{ email: "a@b" }, { email: ["email"] }],
    [{ email: `${"a".repeat(95)}@b.com` }, { email: ["emailMax"] }],
  ] as [Partial<EmailForm>, Record<string, string[]>][])("%j fails with %j", (change, issues) => {
    expect(validateEmailForm({ ...form, ...change })).toEqual(issues);
  });
});
