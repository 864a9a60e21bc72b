import { Check, Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf, invokeCommand, openExternal } from "../../bridge";
import { webBuildConfig } from "../../config/webBuildConfig";
import { mirevakAuthApi } from "../accountApi";
import { useMirevakAuth } from "../AuthProvider";
import { closeCurrentWindow } from "../accountWindows";
import {
  creditsPreview,
  CUSTOM_DEBOUNCE_MS,
  formatTimeLeft,
  formatYuan,
  handoffUrl,
  memberNumberOf,
  offeredAmounts,
  parseCustomAmount,
  PRESET_AMOUNTS,
  rechargeModeOf,
} from "./rechargeRules";
import { useWechatOrder } from "./useWechatOrder";

const BUTTON = "flex items-center justify-center gap-2 rounded-md px-4 py-2 disabled:opacity-50";
const PRIMARY = `${BUTTON} bg-primary text-primary-foreground`;
const SECONDARY = `${BUTTON} border border-border hover:bg-muted`;

/** The recharge window: WeChat orders with a QR code, or the hand-off to the web billing page. */
export function RechargePage({ region = webBuildConfig.region }: { region?: string }) {
  return rechargeModeOf(region) === "saas" ? <WebRecharge /> : <WechatRecharge />;
}

function Header({
  eyebrow,
  title,
  description,
  aside,
}: {
  eyebrow: string;
  title: string;
  description: string;
  aside?: React.ReactNode;
}) {
  return (
    <header className="flex items-start justify-between gap-4 border-b border-border px-8 py-5">
      <div className="min-w-0">
        <div className="text-sm text-muted-foreground">{eyebrow}</div>
        <h1 className="text-xl font-semibold">{title}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{description}</p>
      </div>
      {aside}
    </header>
  );
}

function WechatRecharge() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const auth = useMirevakAuth();
  const memberNumber = memberNumberOf(auth.userInfo);
  const { order, status, message, setMessage, secondsLeft, createOrder, invalidate, generation } =
    useWechatOrder(memberNumber);
  const [amounts, setAmounts] = useState<number[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [mode, setMode] = useState<"preset" | "custom">("preset");
  const [customText, setCustomText] = useState("");
  const lastKey = useRef<string | null>(null);
  const customAmount = parseCustomAmount(customText);
  const customInvalid = mode === "custom" && customText.trim() !== "" && customAmount === null;

  useEffect(() => {
    let live = true;
    invokeCommand("mirevak_config_get", { configKey: "pay_order_prices" }).then(
      (config) => live && setAmounts(offeredAmounts(config)),
      () => live && setAmounts([...PRESET_AMOUNTS]),
    );
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    if (amounts.length > 0) setSelected((current) => current ?? amounts[0]);
  }, [amounts]);

  // In preset mode the selected amount is ordered as soon as it changes.
  useEffect(() => {
    if (mode !== "preset" || selected === null) return;
    const key = `preset:${selected}`;
    if (key === lastKey.current) return;
    lastKey.current = key;
    void createOrder(selected);
  }, [createOrder, mode, selected]);

  // A custom amount is ordered once typing pauses.
  useEffect(() => {
    if (mode !== "custom") return;
    if (customAmount === null) {
      setMessage(t(customText.trim() ? "recharge.customAmountMin" : "recharge.customAmountHint"));
      return;
    }
    const started = generation.current;
    const timer = setTimeout(() => {
      const key = `custom:${customAmount}`;
      if (key === lastKey.current || started !== generation.current) return;
      lastKey.current = key;
      setSelected(customAmount);
      void createOrder(customAmount);
    }, CUSTOM_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [createOrder, customAmount, customText, generation, mode, setMessage, t]);

  const enterCustom = () => {
    invalidate();
    lastKey.current = null;
    setMode("custom");
  };
  const refreshAmount = customAmount ?? (mode === "preset" ? selected : null);
  const waiting = status === "waiting";

  return (
    <main className="flex h-screen flex-col bg-background text-foreground" data-testid="recharge-page">
      <Header
        eyebrow={t("recharge.title")}
        title={t("recharge.headerTitle")}
        description={t("recharge.headerDescription")}
        aside={
          waiting ? (
            <div
              className="shrink-0 rounded-md border border-border px-3 py-2 text-center"
              data-testid="recharge-time-left"
            >
              <div className="text-xs text-muted-foreground">{t("recharge.timeLeftLabel")}</div>
              <div className="font-mono text-lg tabular-nums">{formatTimeLeft(secondsLeft)}</div>
            </div>
          ) : null
        }
      />
      <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1fr)_280px] gap-6 overflow-auto px-8 py-6">
        <section className="flex min-w-0 flex-col gap-4">
          <div className="grid grid-cols-3 gap-3">
            {amounts.map((amount) => {
              const pressed = mode === "preset" && selected === amount;
              return (
                <button
                  key={amount}
                  type="button"
                  aria-pressed={pressed}
                  data-testid="recharge-preset"
                  className={`flex flex-col items-start rounded-lg border px-4 py-3 text-left ${pressed ? "border-primary bg-primary/10" : "border-border hover:bg-muted"}`}
                  onClick={() => {
                    setMode("preset");
                    setCustomText("");
                    setSelected(amount);
                    lastKey.current = `preset:${amount}`;
                    void createOrder(amount);
                  }}
                >
                  <span className="text-lg font-semibold">{formatYuan(amount, language)}</span>
                  <span className="text-xs text-muted-foreground">
                    {t("recharge.creditsPreview", { credits: creditsPreview(amount, language) })}
                  </span>
                </button>
              );
            })}
          </div>
          <label className="flex flex-col gap-1 rounded-lg border border-border px-4 py-3">
            <span className="font-medium">{t("recharge.customAmount")}</span>
            <span className="text-xs text-muted-foreground">{t("recharge.customAmountHint")}</span>
            <span className="mt-1 flex items-center gap-2">
              <span aria-hidden>¥</span>
              <input
                className="w-full rounded-md border border-border bg-background px-2 py-1.5"
                inputMode="decimal"
                data-testid="recharge-custom-amount"
                placeholder={t("recharge.customAmountPlaceholder")}
                value={customText}
                onFocus={enterCustom}
                onChange={(event) => {
                  if (mode !== "custom") enterCustom();
                  else invalidate();
                  setCustomText(event.target.value);
                }}
              />
            </span>
            {mode === "custom" && customAmount !== null ? (
              <span className="text-xs text-muted-foreground">
                {t("recharge.creditsPreview", { credits: creditsPreview(customAmount, language) })}
              </span>
            ) : null}
            {customInvalid ? <span className="text-xs text-destructive">{t("recharge.customAmountMin")}</span> : null}
          </label>
          {order ? (
            <div className="rounded-lg border border-border px-4 py-3 text-sm" data-testid="recharge-order">
              <div>{t("recharge.orderInfo", { amount: formatYuan(order.amountFen / 100, language) })}</div>
              <div className="text-muted-foreground">{t("recharge.orderNo", { orderNo: order.orderNo })}</div>
            </div>
          ) : null}
        </section>
        <section className="flex flex-col items-center gap-3 text-center">
          <div className="flex size-56 items-center justify-center rounded-lg border border-border bg-white p-2">
            {status === "creating" ? (
              <Loader2 className="size-8 animate-spin text-muted-foreground" />
            ) : order ? (
              <img
                className="size-full"
                alt={t("recharge.qrAlt")}
                data-testid="recharge-qr"
                src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(order.qrSvg)}`}
              />
            ) : (
              <span className="px-4 text-sm text-neutral-500">{t("recharge.selectHint")}</span>
            )}
          </div>
          <div
            className={`flex items-center gap-1 text-sm ${status === "error" || status === "failed" ? "text-destructive" : ""}`}
            data-testid="recharge-status"
            data-status={status}
          >
            {status === "success" ? <Check className="size-4 text-emerald-600" /> : null}
            {message}
          </div>
          {waiting ? <div className="text-xs text-muted-foreground">{t("recharge.scanHint")}</div> : null}
          <button
            type="button"
            className={SECONDARY}
            data-testid="recharge-refresh-qr"
            disabled={status === "creating" || customInvalid || refreshAmount === null}
            onClick={() => refreshAmount !== null && void createOrder(refreshAmount)}
          >
            {t("recharge.refreshQr")}
          </button>
          {status === "success" ? (
            <button type="button" className={PRIMARY} onClick={() => void closeCurrentWindow()}>
              {t("common.close")}
            </button>
          ) : null}
        </section>
      </div>
    </main>
  );
}

function WebRecharge() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<"idle" | "creating" | "waiting" | "error">("idle");
  const [message, setMessage] = useState(() => t("recharge.externalHint"));
  const [opened, setOpened] = useState(false);

  const open = async () => {
    setStatus("creating");
    setMessage(t("recharge.openingExternal"));
    const token = await mirevakAuthApi.createRechargeHandoff().then(
      (answer) => String((answer as { token?: unknown } | null)?.token ?? ""),
      () => "",
    );
    try {
      await openExternal(handoffUrl(token));
      setOpened(true);
      setStatus("waiting");
      setMessage(t("recharge.externalOpened"));
    } catch (failure) {
      setStatus("error");
      setMessage(errorMessageOf(failure));
    }
  };
  const steps = [t("recharge.webStepOpen"), t("recharge.webStepChoose"), t("recharge.webStepRefresh")];
  return (
    <main className="flex h-screen flex-col bg-background text-foreground" data-testid="recharge-page">
      <Header
        eyebrow={t("recharge.externalEyebrow")}
        title={t("recharge.externalHeaderTitle")}
        description={t("recharge.externalHeaderDescription")}
      />
      <div className="flex flex-1 flex-col gap-5 overflow-auto px-8 py-6">
        {opened ? null : (
          <ol className="flex flex-col gap-3">
            {steps.map((step, i) => (
              <li key={step} className="flex items-center gap-3">
                <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-primary/10 text-sm font-semibold text-primary">
                  {i + 1}
                </span>
                <span>{step}</span>
                {i === steps.length - 1 ? <Check className="size-4 text-emerald-600" /> : null}
              </li>
            ))}
          </ol>
        )}
        <div className="flex flex-col items-start gap-2">
          <button type="button" className={PRIMARY} disabled={status === "creating"} onClick={() => void open()}>
            {status === "creating" ? <Loader2 className="size-4 animate-spin" /> : null}
            {t(opened ? "recharge.openExternalAgain" : "recharge.openExternal")}
          </button>
          <div
            className={`text-sm ${status === "error" ? "text-destructive" : "text-muted-foreground"}`}
            data-testid="recharge-status"
          >
            {message}
          </div>
        </div>
      </div>
    </main>
  );
}
