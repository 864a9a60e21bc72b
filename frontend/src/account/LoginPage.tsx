import { Eye, EyeOff } from "lucide-react";
import { lazy, Suspense, useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand } from "../bridge";
import { heroUrl } from "../assets/pictures";
import { webBuildConfig } from "../config/webBuildConfig";
import { i18next, storeUiLanguage, UI_LANGUAGE_STORAGE_KEY, useUiLanguage } from "../locales";
import { DragRegion } from "../shared/ui/DragRegion";
import { Spinner } from "../shared/ui/Spinner";
import { WindowControls } from "../shared/ui/WindowControls";
import { mirevakAuthApi } from "./accountApi";
import { useMirevakAuth } from "./AuthProvider";
import type { LegalDocumentKind } from "./LegalDocumentDialog";
import { isValidPhone, isValidSmsCode } from "./loginRules";
import { localizeLoginFailure } from "./region";
import { useSmsCode } from "./useSmsCode";

// The dialogs load when first opened, so the sign-in form starts without them.
const RegisterDialog = lazy(() => import("./RegisterDialog").then((module) => ({ default: module.RegisterDialog })));
const LegalDocumentDialog = lazy(() =>
  import("./LegalDocumentDialog").then((module) => ({ default: module.LegalDocumentDialog })),
);

type Mode = "password" | "phone";

const FIELD =
  "w-full rounded-md border border-input bg-background px-3 py-2 outline-none focus-visible:border-primary disabled:opacity-60";

export function LoginPage({ region = webBuildConfig.region }: { region?: string }) {
  const { t } = useTranslation();
  const auth = useMirevakAuth();
  const { currentUiLanguage } = useUiLanguage();
  const isCn = region === "CN";

  const [mode, setMode] = useState<Mode>("password");
  const [account, setAccount] = useState(auth.rememberedUsername);
  const [password, setPassword] = useState(auth.rememberedPassword);
  const [phone, setPhone] = useState(auth.rememberedPhone);
  const [code, setCode] = useState("");
  const [rememberAccount, setRememberAccount] = useState(true);
  const [rememberPhoneChoice, setRememberPhoneChoice] = useState(true);
  const [consent, setConsent] = useState(!isCn);
  const [submitting, setSubmitting] = useState(false);
  const [showPassword, setShowPassword] = useState(false);
  const [version, setVersion] = useState("");
  const [registerOpen, setRegisterOpen] = useState(false);
  // Dialogs load when first opened and then stay mounted: closing keeps some
  // of the registration fields, and a closing panel fades out.
  const [dialogsUsed, setDialogsUsed] = useState({ register: false, legal: false });
  const openRegister = () => {
    setDialogsUsed((used) => ({ ...used, register: true }));
    setRegisterOpen(true);
  };
  const openLegal = (kind: LegalDocumentKind) => {
    setDialogsUsed((used) => ({ ...used, legal: true }));
    setLegalDoc(kind);
  };
  const [legalDoc, setLegalDoc] = useState<LegalDocumentKind | null>(null);
  const smsCode = useSmsCode(phone, (target) => mirevakAuthApi.sendLoginSmsCode(target));

  useEffect(() => {
    setAccount(auth.rememberedUsername);
    setPassword(auth.rememberedPassword);
    setPhone(auth.rememberedPhone);
  }, [auth.rememberedUsername, auth.rememberedPassword, auth.rememberedPhone]);

  useEffect(() => {
    let active = true;
    invokeCommand("plugin:app|version").then(
      (v) => active && setVersion(String(v)),
      (error) => console.error("[LoginPage] Failed to load app version", error),
    );
    return () => {
      active = false;
    };
  }, []);

  const phoneValid = isValidPhone(phone);
  const codeValid = isValidSmsCode(code);
  const ready = mode === "password" ? account.trim() !== "" && password.trim() !== "" : phoneValid && codeValid;
  const canSubmit = ready && (!isCn || consent) && !submitting;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSubmit) return;
    setSubmitting(true);
    try {
      if (mode === "phone") {
        await auth.loginWithPhone(phone.trim(), code.trim(), { rememberPhone: rememberPhoneChoice });
        setCode("");
      } else {
        await auth.login(account, password, { rememberUsername: rememberAccount });
        setPassword("");
      }
      toast.success(t("login.loginSuccess"));
    } catch (failure) {
      toast.error(t("login.loginFailed", { error: localizeLoginFailure(failure, t) }));
    } finally {
      setSubmitting(false);
    }
  };

  const sendCode = async () => {
    if (!phoneValid) {
      toast.error(t("login.phoneInvalid"));
      return;
    }
    // Only for the number still in the field: an answer for an edited number starts nothing.
    const outcome = await smsCode.requestCode();
    if (outcome.kind === "sent") toast.success(t("login.codeSent"));
    else if (outcome.kind === "failed")
      toast.error(t("login.loginFailed", { error: localizeLoginFailure(outcome.error, t) }));
  };

  const toggleLanguage = () => {
    const next = currentUiLanguage === "en" ? "zh" : "en";
    storeUiLanguage(next, UI_LANGUAGE_STORAGE_KEY);
    void i18next.changeLanguage(next);
  };

  const onPhoneRegistered = async (username: string, newPassword: string) => {
    setSubmitting(true);
    try {
      await auth.login(username, newPassword, { rememberUsername: rememberAccount });
      setPassword("");
      setRegisterOpen(false);
      toast.success(t("login.loginSuccess"));
    } catch (failure) {
      setAccount(username);
      setPassword("");
      setRegisterOpen(false);
      toast.error(t("register.autoLoginFailed", { error: localizeLoginFailure(failure, t) }));
    } finally {
      setSubmitting(false);
    }
  };

  const codeButtonText = smsCode.buttonText(t, "login");

  return (
    <div className="agent-window-shell relative flex h-screen bg-background text-foreground" data-testid="login-page">
      <DragRegion className="absolute inset-x-0 top-0 z-10 flex h-11 justify-end">
        <WindowControls />
      </DragRegion>
      <div className="hidden flex-1 overflow-hidden md:block">
        <img src={heroUrl} alt="Mirevak login visual" className="h-full w-full object-cover" draggable={false} />
      </div>
      <div className="flex flex-1 items-center justify-center p-8">
        <form className="flex w-full max-w-sm flex-col gap-4" onSubmit={submit} noValidate>
          <div className="flex items-center justify-between">
            <h1 className="text-xl font-semibold">{t("login.title")}</h1>
            <button
              type="button"
              className="rounded-md px-2 py-1 text-sm text-muted-foreground hover:bg-accent"
              aria-label={currentUiLanguage === "en" ? t("login.switchToChinese") : t("login.switchToEnglish")}
              onClick={toggleLanguage}
              data-testid="login-language-toggle"
            >
              {currentUiLanguage === "en" ? t("login.languageChinese") : "EN"}
            </button>
          </div>

          {isCn ? (
            <div role="tablist" className="flex gap-1 rounded-md bg-muted p-1">
              {(["password", "phone"] as const).map((tab) => (
                <button
                  key={tab}
                  type="button"
                  role="tab"
                  aria-selected={mode === tab}
                  className={`flex-1 rounded px-2 py-1 ${mode === tab ? "bg-background shadow-sm" : "text-muted-foreground"}`}
                  onClick={() => setMode(tab)}
                >
                  {t(tab === "password" ? "login.passwordTab" : "login.phoneTab")}
                </button>
              ))}
            </div>
          ) : null}

          {mode === "password" ? (
            <>
              <label className="flex flex-col gap-1">
                <span>{t(isCn ? "login.username" : "login.account")}</span>
                <input
                  className={FIELD}
                  name="account"
                  autoComplete="username"
                  placeholder={t(isCn ? "login.usernamePlaceholder" : "login.accountPlaceholder")}
                  value={account}
                  onChange={(e) => setAccount(e.target.value)}
                />
              </label>
              <label className="flex flex-col gap-1">
                <span>{t("login.password")}</span>
                <span className="relative">
                  <input
                    className={`${FIELD} pr-10`}
                    name="password"
                    type={showPassword ? "text" : "password"}
                    autoComplete="current-password"
                    placeholder={t("login.passwordPlaceholder")}
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                  />
                  <button
                    type="button"
                    className="absolute inset-y-0 right-0 flex w-10 items-center justify-center text-muted-foreground"
                    aria-label={t(showPassword ? "login.hidePassword" : "login.showPassword")}
                    onClick={() => setShowPassword((v) => !v)}
                  >
                    {showPassword ? <EyeOff className="size-4" /> : <Eye className="size-4" />}
                  </button>
                </span>
              </label>
            </>
          ) : (
            <>
              <label className="flex flex-col gap-1">
                <span>{t("login.phone")}</span>
                <input
                  className={FIELD}
                  name="phone"
                  inputMode="numeric"
                  autoComplete="tel"
                  placeholder={t("login.phonePlaceholder")}
                  value={phone}
                  onChange={(e) => {
                    setPhone(e.target.value);
                    setCode("");
                  }}
                />
              </label>
              <div className="flex flex-col gap-1">
                <label htmlFor="login-sms-code">{t("login.smsCode")}</label>
                <div className="flex gap-2">
                  <input
                    id="login-sms-code"
                    className={FIELD}
                    name="smsCode"
                    inputMode="numeric"
                    autoComplete="one-time-code"
                    placeholder={t("login.smsCodePlaceholder")}
                    value={code}
                    onChange={(e) => setCode(e.target.value)}
                  />
                  <button
                    type="button"
                    className="shrink-0 rounded-md border border-border px-3 whitespace-nowrap disabled:opacity-50"
                    disabled={!phoneValid || smsCode.sending || smsCode.seconds > 0 || submitting}
                    onClick={sendCode}
                  >
                    {codeButtonText}
                  </button>
                </div>
                {code.trim() !== "" && !codeValid ? (
                  <p role="alert" className="agent-text-meta text-destructive">
                    {t("login.smsCodeInvalid")}
                  </p>
                ) : null}
              </div>
            </>
          )}

          <label className="flex items-center gap-2">
            {mode === "password" ? (
              <input type="checkbox" checked={rememberAccount} onChange={(e) => setRememberAccount(e.target.checked)} />
            ) : (
              <input
                type="checkbox"
                checked={rememberPhoneChoice}
                onChange={(e) => setRememberPhoneChoice(e.target.checked)}
              />
            )}
            <span>{t(mode === "password" ? "login.rememberAccount" : "login.rememberPhone")}</span>
          </label>

          <button
            type="submit"
            className="flex items-center justify-center gap-2 rounded-md bg-primary py-2 text-primary-foreground disabled:opacity-50"
            disabled={!canSubmit}
            data-testid="login-submit"
          >
            {submitting ? <Spinner /> : null}
            {t(submitting ? "login.loggingIn" : "login.submit")}
          </button>
          <button
            type="button"
            className="text-sm text-primary hover:underline disabled:opacity-50"
            disabled={submitting}
            onClick={openRegister}
          >
            {t("login.registerAccount")}
          </button>

          <div className="min-h-5">
            {isCn && ready && !consent ? (
              <p role="alert" className="agent-text-meta text-destructive">
                {t("login.acceptLegalRequiredHint")}
              </p>
            ) : null}
          </div>
          <div className="agent-text-meta flex flex-wrap items-center gap-1 text-muted-foreground">
            <input
              type="checkbox"
              aria-label={t("login.acceptLegalLabel")}
              checked={consent}
              onChange={(e) => setConsent(e.target.checked)}
              data-testid="login-consent"
            />
            <span>{t("login.noticePrefix")}</span>
            <button type="button" className="text-primary hover:underline" onClick={() => openLegal("user_agreement")}>
              {t("login.userAgreementQuoted")}
            </button>
            <span>{t("login.noticeAnd")}</span>
            <button type="button" className="text-primary hover:underline" onClick={() => openLegal("privacy")}>
              {t("login.privacyPolicyQuoted")}
            </button>
            <span>{t("login.noticeSuffix")}</span>
          </div>
          <p className="agent-text-caption text-center text-muted-foreground" data-testid="login-version">
            {version ? t("login.currentVersion", { version: `v${version}` }) : t("login.fetchingVersion")}
          </p>
        </form>
      </div>
      <Suspense fallback={null}>
        {dialogsUsed.register ? (
          <RegisterDialog
            open={registerOpen}
            onClose={() => setRegisterOpen(false)}
            onPhoneRegistered={onPhoneRegistered}
            region={region}
          />
        ) : null}
        {dialogsUsed.legal ? (
          <LegalDocumentDialog
            docType={legalDoc}
            region={region}
            uiLanguage={currentUiLanguage === "en" ? "en-US" : "zh-CN"}
            onClose={() => setLegalDoc(null)}
          />
        ) : null}
      </Suspense>
    </div>
  );
}
