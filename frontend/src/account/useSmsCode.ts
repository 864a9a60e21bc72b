import type { TFunction } from "i18next";
import { useEffect, useRef, useState } from "react";
import { CODE_COUNTDOWN_SECONDS } from "./loginRules";
import { useCountdown } from "./useCountdown";

/** How a code request ended; `current` says whether the form still shows the number it was for. */
export type SmsCodeOutcome =
  { kind: "busy" } | { kind: "sent" } | { kind: "stale" } | { kind: "failed"; error: unknown; current: boolean };

/**
 * The SMS code of a sign-in form: one request at a time, then a countdown
 * before the next. An answer counts only for the number still in the field
 * and for the same opening of the form (`reset` starts a new one).
 */
export function useSmsCode(phone: string, send: (phone: string) => Promise<unknown>) {
  const countdown = useCountdown();
  const [sending, setSending] = useState(false);
  const generation = useRef(0);
  const request = useRef<object | null>(null);
  const phoneRef = useRef(phone);
  useEffect(() => {
    phoneRef.current = phone;
  }, [phone]);

  const requestCode = async (): Promise<SmsCodeOutcome> => {
    if (request.current || sending || countdown.seconds > 0) return { kind: "busy" };
    const mine = {};
    const target = phone.trim();
    const started = generation.current;
    request.current = mine;
    setSending(true);
    const current = () =>
      request.current === mine && generation.current === started && phoneRef.current.trim() === target;
    try {
      await send(target);
      if (!current()) return { kind: "stale" };
      countdown.start(CODE_COUNTDOWN_SECONDS);
      return { kind: "sent" };
    } catch (error) {
      return { kind: "failed", error, current: current() };
    } finally {
      if (request.current === mine) request.current = null;
      if (generation.current === started) setSending(false);
    }
  };

  return {
    sending,
    /** Seconds until another code may be requested. */
    seconds: countdown.seconds,
    requestCode,
    /** The number changed: an answer still to come counts for nothing, and a code may be asked at once. */
    forgetRequest: () => {
      request.current = null;
      countdown.reset();
    },
    /** The form closed: everything about the code starts over. */
    reset: () => {
      generation.current += 1;
      request.current = null;
      countdown.reset();
      setSending(false);
    },
    /** The code button's text under `scope` ("login" or "register"). */
    buttonText: (t: TFunction, scope: "login" | "register") =>
      sending
        ? t(`${scope}.sendingCode`)
        : countdown.seconds > 0
          ? t(`${scope}.retryCode`, { seconds: countdown.seconds })
          : t(`${scope}.getCode`),
  };
}
