// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import { RechargePage } from "./RechargePage";

const bridge = vi.hoisted(() => ({ invokeCommand: vi.fn(), emitEvent: vi.fn(async () => undefined) }));
vi.mock("../../bridge", async (original) => ({ ...(await original<object>()), ...bridge }));
vi.mock("../AuthProvider", () => ({ useMirevakAuth: () => ({ userInfo: { memberId: 1001 } }) }));

let orders: number[];
let paid: Set<string>;

beforeEach(() => {
  vi.useFakeTimers();
  orders = [];
  paid = new Set();
  bridge.invokeCommand.mockImplementation(async (cmd: string, args: { amountYuan?: number; orderNo?: string }) => {
    if (cmd === "mirevak_config_get") return { amounts: [20, 500] };
    if (cmd === "mirevak_pay_create_wechat_qrcode") {
      orders.push(args.amountYuan!);
      return { orderNo: `N${orders.length}`, qrSvg: "<svg/>" };
    }
    if (cmd === "mirevak_pay_query_wechat_order") return { status: paid.has(args.orderNo!) ? 10 : "NOTPAY" };
    return null;
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("RechargePage", () => {
  it("orders the first preset at once and a typed amount only once typing pauses", async () => {
    render(<RechargePage region="CN" />);
    await advance(0);
    expect(orders).toEqual([20]);
    const field = screen.getByTestId("recharge-custom-amount");
    fireEvent.focus(field);
    for (const text of ["1", "15", "150"]) {
      fireEvent.change(field, { target: { value: text } });
      await advance(200);
    }
    expect(orders).toEqual([20]);
    await advance(300);
    expect(orders).toEqual([20, 150]);
    expect(screen.getByTestId("recharge-order").textContent).toContain("N2");
  });

  it("replaces an expired QR code, and a paid order refreshes the balance everywhere", async () => {
    render(<RechargePage region="CN" />);
    await advance(0);
    expect(screen.getByTestId("recharge-time-left").textContent).toContain("03:00");
    await advance(180_000);
    expect(orders).toEqual([20, 20]);
    expect(screen.getByTestId("recharge-time-left").textContent).toContain("03:00");

    paid.add("N2");
    await advance(3000);
    expect(bridge.emitEvent).toHaveBeenCalledWith("mirevak-balance-refresh", { reason: "recharge-success" });
    expect(screen.getByTestId("recharge-status").dataset.status).toBe("success");
  });
});
