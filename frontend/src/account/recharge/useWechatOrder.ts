import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { emitEvent, errorMessageOf, invokeCommand } from "../../bridge";
import { BALANCE_REFRESH_EVENT } from "../useAccountBalance";
import { ORDER_POLL_MS, orderStateOf, QR_VALID_SECONDS } from "./rechargeRules";

export type OrderStatus = "idle" | "creating" | "waiting" | "success" | "failed" | "error";

export interface WechatOrder {
  orderNo: string;
  amountFen: number;
  qrSvg: string;
  generation: number;
}

/**
 * One WeChat payment order at a time: created for an amount, polled until it
 * is paid or closed, and replaced by a fresh one when its QR code expires.
 * Every new request makes the answers of older ones stale.
 */
export function useWechatOrder(memberNumber: string | null) {
  const { t } = useTranslation();
  const generation = useRef(0);
  const [order, setOrder] = useState<WechatOrder | null>(null);
  const [status, setStatus] = useState<OrderStatus>("idle");
  const [message, setMessage] = useState("");
  const [secondsLeft, setSecondsLeft] = useState(QR_VALID_SECONDS);

  const invalidate = useCallback(() => {
    generation.current += 1;
    setOrder(null);
    setStatus("idle");
    setSecondsLeft(QR_VALID_SECONDS);
    return generation.current;
  }, []);

  const createOrder = useCallback(
    async (amount: number) => {
      const current = invalidate();
      if (!memberNumber) {
        setStatus("error");
        setMessage(t("recharge.memberMissing"));
        return;
      }
      setStatus("creating");
      setMessage(t("recharge.generating"));
      try {
        const answer = (await invokeCommand("mirevak_pay_create_wechat_qrcode", {
          memberId: memberNumber,
          amountYuan: amount,
          subject: t("recharge.subject"),
          body: t("recharge.body", { amount }),
        })) as { orderNo?: unknown; qrSvg?: unknown; amount?: unknown } | null;
        if (!answer?.orderNo || typeof answer.qrSvg !== "string" || !answer.qrSvg)
          throw new Error(t("recharge.invalidQrResponse"));
        if (current !== generation.current) return;
        const fen = Number(answer.amount);
        setOrder({
          orderNo: String(answer.orderNo),
          amountFen:
            Number.isFinite(fen) && answer.amount !== null && answer.amount !== "" ? fen : Math.round(amount * 100),
          qrSvg: answer.qrSvg,
          generation: current,
        });
        setStatus("waiting");
        setMessage(t("recharge.scanToPay"));
      } catch (failure) {
        if (current !== generation.current) return;
        setStatus("error");
        setMessage(errorMessageOf(failure) || "Unknown error");
      }
    },
    [invalidate, memberNumber, t],
  );

  // Polling while the order waits for payment.
  useEffect(() => {
    if (status !== "waiting" || !order) return;
    let stopped = false;
    const timer = setInterval(() => {
      invokeCommand("mirevak_pay_query_wechat_order", { orderNo: order.orderNo }).then(
        (answer) => {
          if (stopped) return;
          const state = orderStateOf(answer);
          if (state === "open") return;
          stopped = true;
          clearInterval(timer);
          const current = order.generation === generation.current;
          if (state === "paid") {
            emitEvent(BALANCE_REFRESH_EVENT, { reason: "recharge-success" }).catch((error) =>
              console.warn("[RechargePage] Failed to notify balance refresh", error),
            );
            if (!current) return;
            setStatus("success");
            setMessage(t("recharge.success"));
            toast.success(t("recharge.successToast", { amount: order.amountFen / 100 }));
          } else if (current) {
            setStatus("failed");
            setMessage(t("recharge.closed"));
          }
        },
        (failure) => {
          if (stopped || order.generation !== generation.current) return;
          stopped = true;
          clearInterval(timer);
          setStatus("error");
          setMessage(errorMessageOf(failure) || "Unknown error");
        },
      );
    }, ORDER_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [order, status, t]);

  // The QR code's countdown; an expired code is replaced for the same amount.
  useEffect(() => {
    if (status !== "waiting" || !order) return;
    const timer = setInterval(() => {
      if (order.generation !== generation.current) return;
      setSecondsLeft((seconds) => seconds - 1);
    }, 1000);
    return () => clearInterval(timer);
  }, [order, status]);
  useEffect(() => {
    if (status === "waiting" && order && secondsLeft <= 0) void createOrder(order.amountFen / 100);
  }, [createOrder, order, secondsLeft, status]);

  return { order, status, message, setMessage, secondsLeft, createOrder, invalidate, generation };
}
