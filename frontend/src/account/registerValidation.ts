import type { TextName } from "../shared/lib/textKeys";
import { PHONE_PATTERN, SMS_CODE_PATTERN } from "./loginRules";

export type SubjectType = "personal" | "organization";

export interface PhoneForm {
  subjectType: SubjectType;
  username: string;
  phone: string;
  smsCode: string;
  password: string;
  confirmPassword: string;
  nickname: string;
  organizationName: string;
  teamSize: string;
  acceptedLegal: boolean;
}

export interface EmailForm {
  email: string;
  password: string;
  confirmPassword: string;
  acceptedLegal: boolean;
}

/** A field of either form that the checks look at. */
export type RegisterField = Exclude<keyof PhoneForm | keyof EmailForm, "subjectType">;

/** What is wrong with a field: the name of its text under `register.validation`. */
export type Issue = TextName<"register.validation">;

/** Issues per field, in the order found. */
export type Issues = Partial<Record<RegisterField, Issue[]>>;

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function add(issues: Issues, field: RegisterField, key: Issue): void {
  (issues[field] ??= []).push(key);
}

function lengthRules(
  issues: Issues,
  field: RegisterField,
  value: string,
  min: number,
  max: number,
  keys: [Issue, Issue, Issue],
) {
  const text = value.trim();
  if (text === "") add(issues, field, keys[0]);
  else if (text.length < min) add(issues, field, keys[1]);
  else if (text.length > max) add(issues, field, keys[2]);
}

function passwordRules(issues: Issues, password: string, confirm: string): void {
  if (password !== password.trim()) add(issues, "password", "passwordWhitespace");
  if (confirm !== confirm.trim()) add(issues, "confirmPassword", "passwordWhitespace");
  if (password.length < 6) add(issues, "password", "passwordMin");
  else if (password.length > 20) add(issues, "password", "passwordMax");
  if (confirm !== password) add(issues, "confirmPassword", "passwordMismatch");
}

export function validatePhoneForm(form: PhoneForm): Issues {
  const issues: Issues = {};
  const username = form.username.trim();
  if (username === "") add(issues, "username", "usernameRequired");
  else if (username.length < 3) add(issues, "username", "usernameMin");
  else if (username.length > 100) add(issues, "username", "usernameMax");
  if (!PHONE_PATTERN.test(form.phone.trim())) add(issues, "phone", "phone");
  if (!SMS_CODE_PATTERN.test(form.smsCode.trim())) add(issues, "smsCode", "smsCode");
  passwordRules(issues, form.password, form.confirmPassword);
  if (form.subjectType === "personal") {
    lengthRules(issues, "nickname", form.nickname, 2, 30, ["nicknameRequired", "nicknameMin", "nicknameMax"]);
  } else {
    lengthRules(issues, "organizationName", form.organizationName, 2, 100, [
      "organizationRequired",
      "organizationMin",
      "organizationMax",
    ]);
    const size = form.teamSize.trim() === "" ? NaN : Number(form.teamSize);
    if (!Number.isFinite(size)) add(issues, "teamSize", "teamSizeNumber");
    else if (!Number.isInteger(size)) add(issues, "teamSize", "teamSizeInteger");
    else if (size <= 0) add(issues, "teamSize", "teamSizePositive");
  }
  if (!form.acceptedLegal) add(issues, "acceptedLegal", "legal");
  return issues;
}

export function validateEmailForm(form: EmailForm): Issues {
  const issues: Issues = {};
  const email = form.email.trim();
  if (email === "") add(issues, "email", "emailRequired");
  else if (email.length > 100) add(issues, "email", "emailMax");
  else if (!EMAIL_PATTERN.test(email)) add(issues, "email", "email");
  passwordRules(issues, form.password, form.confirmPassword);
  if (!form.acceptedLegal) add(issues, "acceptedLegal", "legal");
  return issues;
}

export function phoneFieldOrder(subjectType: SubjectType): RegisterField[] {
  const middle: RegisterField[] = subjectType === "personal" ? ["nickname"] : ["organizationName", "teamSize"];
  return ["username", "phone", "smsCode", ...middle, "password", "confirmPassword", "acceptedLegal"];
}

export const EMAIL_FIELD_ORDER: RegisterField[] = ["email", "password", "confirmPassword", "acceptedLegal"];

/** The first failing field in the display order and its first issue. */
export function firstIssue(issues: Issues, order: RegisterField[]): { field: RegisterField; issue: Issue } | null {
  for (const field of order) {
    const first = issues[field]?.[0];
    if (first) return { field, issue: first };
  }
  return null;
}

/** The name shown for a field in the feedback line. */
export function fieldLabelKey(field: RegisterField) {
  return field === "acceptedLegal" ? "register.acceptLegalLabel" : (`register.${field}` as const);
}
