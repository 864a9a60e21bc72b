// @vitest-environment jsdom
import { QueryClient, QueryClientProvider, useQuery } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { balanceQueryKey, useAccountBalance } from "./useAccountBalance";

const balance = vi.hoisted(() => vi.fn());
vi.mock("./accountApi", () => ({ memberApi: { balance } }));
vi.mock("../bridge", () => ({ listenEvent: () => Promise.resolve(() => {}) }));

function wrapperOf(client: QueryClient) {
  return ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
}

describe("the balance as shared data", () => {
  it("is read by other views from its key, and an account switch starts from nothing", async () => {
    const client = new QueryClient();
    balance.mockResolvedValueOnce({ credits: 2000 });
    let resolveSecond: (value: unknown) => void = () => {};
    balance.mockReturnValueOnce(new Promise((resolve) => (resolveSecond = resolve)));
    const { result, rerender } = renderHook(({ key }) => useAccountBalance(key, null, false), {
      initialProps: { key: "alice" },
      wrapper: wrapperOf(client),
    });
    await waitFor(() => expect(result.current.accountCredits).toBe(2000));
    const other = renderHook(
      () => useQuery({ queryKey: balanceQueryKey("alice"), queryFn: () => null, enabled: false }),
      { wrapper: wrapperOf(client) },
    );
    expect(other.result.current.data).toEqual({ credits: 2000 });

    rerender({ key: "bob" });
    await waitFor(() => expect(result.current.accountCredits).toBeNull());
    resolveSecond({ credits: 7 });
    await waitFor(() => expect(result.current.accountCredits).toBe(7));
    expect(client.getQueryData(balanceQueryKey("bob"))).toEqual({ credits: 7 });
  });
});
