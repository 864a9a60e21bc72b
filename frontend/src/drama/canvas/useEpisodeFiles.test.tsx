// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { workspaceEntries, workspaceFile } from "../../bridge/recordFixtures";
import { useProjectFile } from "./useEpisodeFiles";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));

const NOT_UTF8 = "无效输入: 文件不是 UTF-8 文本";
const GONE = "IO 错误: /p/plan.json: No such file or directory (os error 2)";
let answer: () => unknown;

beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async () => answer());
});

it("says a file refused on a read, and keeps what it showed only while a file is merely gone", async () => {
  const [entry] = workspaceEntries(["plan.json"]);
  const again = (size: number) => ({ ...entry, size });
  answer = () => workspaceFile("plan.json", "{}");
  const view = renderHook(({ current }) => useProjectFile("p", current), { initialProps: { current: entry } });
  await waitFor(() => expect(view.result.current.text).toBe("{}"));

  answer = () => Promise.reject(new Error(GONE));
  view.rerender({ current: again(1) });
  await waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
  expect(view.result.current).toMatchObject({ text: "{}", refused: null });

  answer = () => Promise.reject(new Error(NOT_UTF8));
  view.rerender({ current: again(2) });
  await waitFor(() => expect(view.result.current.refused).toEqual({ path: "plan.json", error: NOT_UTF8 }));
  expect(view.result.current.text).toBeNull();
});
