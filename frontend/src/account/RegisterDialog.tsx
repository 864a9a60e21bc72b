import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf } from "../bridge";
import { webBuildConfig } from "../config/webBuildConfig";
import { Spinner } from "../shared/ui/Spinner";
import { mirevakAuthApi } from "./accountApi";
import { LegalDocumentDialog, type LegalDocumentKind } from "./LegalDocumentDialog";
import { isValidPhone } from "./loginRules";
import {
  EMAIL_FIELD_ORDER,
  fieldLabelKey,
  firstIssue,
  phoneFieldOrder,
  validateEmailForm,
  validatePhoneForm,
  type EmailForm,
  type Issues,
  type PhoneForm,
  type RegisterField,
} from "./registerValidation";
import { useSmsCode } from "./useSmsCode";
import { DIALOG_CONTENT_LAYER, DIALOG_OVERLAY_LAYER } from "../shared/ui/dialogLayer";

const FIELD =
  "w-full rounded-md border border-input bg-background px-3 py-1.5 outline-none focus-visible:border-primary";

const EMPTY_PHONE: PhoneForm = {
  subjectType: "personal",
  username: "",
  phone: "",
  smsCode: "",
  password: "",
  confirmPassword: "",
  nickname: "",
  organizationName: "",
  teamSize: "",
  acceptedLegal: false,
};
const EMPTY_EMAIL: EmailForm = { email: "", password: "", confirmPassword: "", acceptedLegal: false };

interface Feedback {
  kind: "validation" | "request";
  field?: string;
  text: string;
}

export function RegisterDialog({
  open,
  onClose,
  onPhoneRegistered,
  region = webBuildConfig.region,
}: {
  open: boolean;
  onClose(): void;
  onPhoneRegistered(username: string, password: string): Promise<void> | void;
  region?: string;
}) {
  const { t } = useTranslation();
  const isCn = region === "CN";
  const [phoneForm, setPhoneForm] = useState<PhoneForm>(EMPTY_PHONE);
  const [emailForm, setEmailForm] = useState<EmailForm>(EMPTY_EMAIL);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [registered, setRegistered] = useState(false);
  const [activationEmail, setActivationEmail] = useState<string | null>(null);
  const [legalDoc, setLegalDoc] = useState<LegalDocumentKind | null>(null);
  // Answers that arrive after a close (or, for a code, for another number) are dropped.
  const generation = useRef(0);
  const smsCode = useSmsCode(phoneForm.phone, (phone) => mirevakAuthApi.sendRegisterSmsCode(phone));
  const sendingCode = smsCode.sending;
  const contentRef = useRef<HTMLDivElement>(null);

  const reset = () => {
    generation.current += 1;
    smsCode.reset();
    setSubmitting(false);
    setRegistered(false);
    setActivationEmail(null);
    setLegalDoc(null);
    setErrors({});
    setFeedback(null);
    setPhoneForm((f) => ({ ...f, smsCode: "", password: "", confirmPassword: "", acceptedLegal: false }));
    setEmailForm((f) => ({ ...EMPTY_EMAIL, email: f.email }));
  };

  const close = () => {
    if (submitting) return;
    reset();
    onClose();
  };

  const clearFieldError = (field: string) => {
    setErrors((e) => {
      if (!(field in e)) return e;
      const next = { ...e };
      delete next[field];
      return next;
    });
    setFeedback((f) => (f?.kind === "validation" && f.field === field ? null : f));
  };

  const editPhone = <K extends keyof PhoneForm>(field: K, value: PhoneForm[K]) => {
    setPhoneForm((f) => ({ ...f, [field]: value }));
    clearFieldError(field);
    if (field === "phone") {
      smsCode.forgetRequest();
      setPhoneForm((f) => ({ ...f, smsCode: "" }));
      clearFieldError("smsCode");
    }
  };
  const editEmail = <K extends keyof EmailForm>(field: K, value: EmailForm[K]) => {
    setEmailForm((f) => ({ ...f, [field]: value }));
    clearFieldError(field);
  };

  const editShared = <K extends "password" | "confirmPassword" | "acceptedLegal">(field: K, value: PhoneForm[K]) => {
    if (isCn) editPhone(field, value);
    else editEmail(field, value as unknown as EmailForm[K]);
  };

  const switchSubject = (subjectType: PhoneForm["subjectType"]) => {
    setPhoneForm((f) => ({ ...f, subjectType, teamSize: subjectType === "personal" ? "" : f.teamSize }));
    ["nickname", "organizationName", "teamSize"].forEach(clearFieldError);
  };

  const sendCode = async () => {
    if (submitting || !isValidPhone(phoneForm.phone)) return;
    const outcome = await smsCode.requestCode();
    if (outcome.kind === "sent") {
      setPhoneForm((f) => ({ ...f, smsCode: "" }));
      toast.success(t("register.codeSent"));
    } else if (outcome.kind === "failed" && outcome.current) {
      toast.error(t("register.codeFailed", { error: errorMessageOf(outcome.error) }));
    }
  };

  const showIssues = (issues: Issues, order: RegisterField[]) => {
    const fieldErrors: Record<string, string> = {};
    for (const [field, keys] of Object.entries(issues)) {
      if (keys?.[0]) fieldErrors[field] = t(`register.validation.${keys[0]}`);
    }
    setErrors(fieldErrors);
    const first = firstIssue(issues, order);
    if (first) {
      setFeedback({
        kind: "validation",
        field: first.field,
        text: t("register.feedback.validationFailed", {
          field: t(fieldLabelKey(first.field)),
          error: t(`register.validation.${first.issue}`),
        }),
      });
    }
  };

  const requestFailed = (failure: unknown) => {
    const error = errorMessageOf(failure);
    setFeedback({ kind: "request", text: t("register.feedback.requestFailed", { error }) });
    toast.error(t("register.registerFailed", { error }));
  };

  const submit = async () => {
    if (submitting || (isCn && registered)) return;
    const mine = generation.current;
    if (isCn) {
      const issues = validatePhoneForm(phoneForm);
      if (Object.keys(issues).length > 0) return showIssues(issues, phoneFieldOrder(phoneForm.subjectType));
      setErrors({});
      setSubmitting(true);
      const f = phoneForm;
      const payload = {
        subjectType: f.subjectType,
        username: f.username.trim(),
        phone: f.phone.trim(),
        smsCode: f.smsCode.trim(),
        password: f.password,
        ...(f.subjectType === "personal"
          ? { nickname: f.nickname.trim() }
          : { organizationName: f.organizationName.trim(), teamSize: Number(f.teamSize) }),
      };
      try {
        await mirevakAuthApi.registerPhone(payload);
        if (generation.current !== mine) return;
        setRegistered(true);
        setSubmitting(false);
        try {
          await onPhoneRegistered(payload.username, payload.password);
        } catch {
          // The sign-in page reports its own failure.
        }
      } catch (failure) {
        if (generation.current === mine) requestFailed(failure);
      } finally {
        if (generation.current === mine) setSubmitting(false);
      }
      return;
    }
    const issues = validateEmailForm(emailForm);
    if (Object.keys(issues).length > 0) return showIssues(issues, EMAIL_FIELD_ORDER);
    setErrors({});
    setSubmitting(true);
    try {
      await mirevakAuthApi.registerEmail(emailForm.email.trim(), emailForm.password, webBuildConfig.registerUrl);
      if (generation.current !== mine) return;
      setActivationEmail(emailForm.email.trim());
      setEmailForm((f) => ({ ...EMPTY_EMAIL, email: f.email }));
    } catch (failure) {
      if (generation.current === mine) requestFailed(failure);
    } finally {
      if (generation.current === mine) setSubmitting(false);
    }
  };

  const field = (name: string, label: string, input: ReactNode) => (
    <label className="flex flex-col gap-1" key={name}>
      <span>{label}</span>
      {input}
      {errors[name] ? (
        <span role="alert" className="agent-text-meta text-destructive">
          {errors[name]}
        </span>
      ) : null}
    </label>
  );

  const accepted = isCn ? phoneForm.acceptedLegal : emailForm.acceptedLegal;
  const codeText = smsCode.buttonText(t, "register");

  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next ? close() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className={`${DIALOG_OVERLAY_LAYER} bg-black/40`} />
        <Dialog.Content
          className={`${DIALOG_CONTENT_LAYER} top-1/2 left-1/2 max-h-[90vh] w-[28rem] -translate-x-1/2 -translate-y-1/2 overflow-auto rounded-lg bg-background p-5 text-foreground shadow-xl`}
          onEscapeKeyDown={(e) => (legalDoc || submitting ? e.preventDefault() : undefined)}
          onPointerDownOutside={(e) => (legalDoc || submitting ? e.preventDefault() : undefined)}
          aria-describedby={undefined}
        >
          <div ref={contentRef} inert={legalDoc !== null} aria-hidden={legalDoc !== null || undefined}>
            <div className="mb-3 flex items-start justify-between">
              <div>
                <Dialog.Title className="text-lg font-semibold">{t("register.title")}</Dialog.Title>
                <p className="text-muted-foreground">{t(isCn ? "register.phoneSubtitle" : "register.emailSubtitle")}</p>
              </div>
              <button
                type="button"
                aria-label={t("common.close")}
                onClick={close}
                className="rounded p-1 hover:bg-accent"
              >
                <X className="size-4" />
              </button>
            </div>
            {activationEmail ? (
              <div className="flex flex-col gap-3">
                <h3 className="font-semibold">{t("register.activationTitle")}</h3>
                <p>{t("register.activationMessage", { email: activationEmail })}</p>
                <button type="button" className="rounded-md bg-primary py-2 text-primary-foreground" onClick={close}>
                  {t("register.backToLogin")}
                </button>
              </div>
            ) : (
              <form
                className="flex flex-col gap-3"
                noValidate
                onSubmit={(e) => {
                  e.preventDefault();
                  void submit();
                }}
              >
                {isCn ? (
                  <>
                    <div className="flex gap-1 rounded-md bg-muted p-1">
                      {(["personal", "organization"] as const).map((kind) => (
                        <button
                          key={kind}
                          type="button"
                          aria-pressed={phoneForm.subjectType === kind}
                          className={`flex-1 rounded px-2 py-1 ${phoneForm.subjectType === kind ? "bg-background shadow-sm" : "text-muted-foreground"}`}
                          onClick={() => switchSubject(kind)}
                        >
                          {t(`register.${kind}`)}
                        </button>
                      ))}
                    </div>
                    {field(
                      "username",
                      t("register.username"),
                      <input
                        className={FIELD}
                        value={phoneForm.username}
                        onChange={(e) => editPhone("username", e.target.value)}
                      />,
                    )}
                    {field(
                      "phone",
                      t("register.phone"),
                      <input
                        className={FIELD}
                        inputMode="numeric"
                        value={phoneForm.phone}
                        onChange={(e) => editPhone("phone", e.target.value)}
                      />,
                    )}
                    {field(
                      "smsCode",
                      t("register.smsCode"),
                      <span className="flex gap-2">
                        <input
                          className={FIELD}
                          inputMode="numeric"
                          maxLength={6}
                          value={phoneForm.smsCode}
                          onChange={(e) => editPhone("smsCode", e.target.value)}
                        />
                        <button
                          type="button"
                          className="shrink-0 rounded-md border border-border px-3 whitespace-nowrap disabled:opacity-50"
                          disabled={sendingCode || smsCode.seconds > 0 || submitting || !isValidPhone(phoneForm.phone)}
                          onClick={() => void sendCode()}
                        >
                          {codeText}
                        </button>
                      </span>,
                    )}
                    {phoneForm.subjectType === "personal"
                      ? field(
                          "nickname",
                          t("register.nickname"),
                          <input
                            className={FIELD}
                            value={phoneForm.nickname}
                            onChange={(e) => editPhone("nickname", e.target.value)}
                          />,
                        )
                      : [
                          field(
                            "organizationName",
                            t("register.organizationName"),
                            <input
                              className={FIELD}
                              value={phoneForm.organizationName}
                              onChange={(e) => editPhone("organizationName", e.target.value)}
                            />,
                          ),
                          field(
                            "teamSize",
                            t("register.teamSize"),
                            <input
                              className={FIELD}
                              type="number"
                              min={1}
                              value={phoneForm.teamSize}
                              onChange={(e) => editPhone("teamSize", e.target.value)}
                            />,
                          ),
                        ]}
                  </>
                ) : (
                  field(
                    "email",
                    t("register.email"),
                    <input
                      className={FIELD}
                      type="email"
                      value={emailForm.email}
                      onChange={(e) => editEmail("email", e.target.value)}
                    />,
                  )
                )}
                {field(
                  "password",
                  t("register.password"),
                  <input
                    className={FIELD}
                    type="password"
                    autoComplete="new-password"
                    value={isCn ? phoneForm.password : emailForm.password}
                    onChange={(e) => editShared("password", e.target.value)}
                  />,
                )}
                {field(
                  "confirmPassword",
                  t("register.confirmPassword"),
                  <input
                    className={FIELD}
                    type="password"
                    autoComplete="new-password"
                    value={isCn ? phoneForm.confirmPassword : emailForm.confirmPassword}
                    onChange={(e) => editShared("confirmPassword", e.target.value)}
                  />,
                )}
                <div className="agent-text-meta flex flex-wrap items-center gap-1">
                  <input
                    type="checkbox"
                    aria-label={t("register.acceptLegalLabel")}
                    checked={accepted}
                    disabled={submitting}
                    onChange={(e) => editShared("acceptedLegal", e.target.checked)}
                  />
                  <span>{t("register.legalPrefix")}</span>
                  <button
                    type="button"
                    disabled={submitting}
                    className="text-primary"
                    onClick={() => setLegalDoc("user_agreement")}
                  >
                    {t("login.userAgreementQuoted")}
                  </button>
                  <span>{t("register.legalAnd")}</span>
                  <button
                    type="button"
                    disabled={submitting}
                    className="text-primary"
                    onClick={() => setLegalDoc("privacy")}
                  >
                    {t("login.privacyPolicyQuoted")}
                  </button>
                  {errors.acceptedLegal ? (
                    <span role="alert" className="w-full text-destructive">
                      {errors.acceptedLegal}
                    </span>
                  ) : null}
                </div>
                {feedback ? (
                  <p role="alert" className="agent-text-meta text-destructive" data-testid="register-feedback">
                    {feedback.text}
                  </p>
                ) : null}
                <div className="flex justify-end gap-2">
                  <button type="button" className="rounded-md border border-border px-4 py-1.5" onClick={close}>
                    {t("common.cancel")}
                  </button>
                  <button
                    type="submit"
                    className="flex items-center gap-2 rounded-md bg-primary px-4 py-1.5 text-primary-foreground disabled:opacity-50"
                    disabled={submitting || (isCn && registered) || !accepted}
                  >
                    {submitting ? <Spinner /> : null}
                    {t(submitting ? "register.submitting" : "register.submit")}
                  </button>
                </div>
              </form>
            )}
          </div>
          <LegalDocumentDialog
            docType={legalDoc}
            region={region}
            uiLanguage={webBuildConfig.uiLanguage === "en-US" ? "en-US" : "zh-CN"}
            onClose={() => setLegalDoc(null)}
            asModal
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
