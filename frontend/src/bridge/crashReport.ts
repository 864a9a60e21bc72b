// The page's crash-reporting scope: only the signed-in user's name. The page
// sends no reports itself; they leave the application from the native side.

export interface CrashReportUser {
  username: string;
}

let currentUser: CrashReportUser | null = null;

export function setCrashReportUser(name?: string | null): void {
  const trimmed = (name ?? "").trim();
  currentUser = trimmed ? { username: trimmed } : null;
}

export function crashReportUser(): CrashReportUser | null {
  return currentUser;
}
