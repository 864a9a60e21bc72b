export const PHONE_PATTERN = /^1[3-9]\d{9}$/;
export const SMS_CODE_PATTERN = /^\d{6}$/;
export const CODE_COUNTDOWN_SECONDS = 60;

export function isValidPhone(phone: string): boolean {
  return PHONE_PATTERN.test(phone.trim());
}

export function isValidSmsCode(code: string): boolean {
  return SMS_CODE_PATTERN.test(code.trim());
}
