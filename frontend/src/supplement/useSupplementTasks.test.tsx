// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import type { StartSupplementTaskRequest } from "../canvas/supplement/model";
import { useSupplementTasks, type SupplementTracker } from "./useSupplementTasks";

let host: MockTransport;
let tracker: SupplementTracker;

function Probe({ projectId }: { projectId: string | null }) {
  tracker = useSupplementTasks(projectId);
  return null;
}

const request = {
  jobId: "supplement-a",
  workflow: "redraw",
  episode: "EP02",
  group: "GROUP03",
} as StartSupplementTaskRequest;
const record = (status: string, extra: object = {}) => ({
  ...request,
  status,
  taskNo: "",
  updatedAt: "2026-01-01T00:00:01Z",
  ...extra,
});
const sent = (cmd: string) => host.requests.filter((r) => r.cmd === cmd);
const flush = () => act(async () => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
  host = createMockTransport({ app_log: () => null, project_recover_supplement_tasks: () => [] });
  installBridgeTransport(host);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("recovers on opening, lists every 3 s, recovers again at 65 s and stops with the project", async () => {
  host.handle("project_list_supplement_tasks", () => "not a list");
  const view = render(<Probe projectId="p1" />);
  await flush();
  expect(sent("project_recover_supplement_tasks")).toHaveLength(1);
  await act(async () => vi.advanceTimersByTimeAsync(9_000));
  expect(sent("project_list_supplement_tasks")).toHaveLength(3);
  await act(async () => vi.advanceTimersByTimeAsync(56_000));
  expect(sent("project_recover_supplement_tasks")).toHaveLength(2);
  expect(tracker.tasks).toEqual([]);
  view.rerender(<Probe projectId={null} />);
  const supplementCalls = () => host.requests.filter((r) => r.cmd.includes("supplement")).length;
  const before = supplementCalls();
  await act(async () => vi.advanceTimersByTimeAsync(70_000));
  expect(supplementCalls()).toBe(before);
});

it("shows a placeholder at once, then follows the started task to its result", async () => {
  render(<Probe projectId="p1" />);
  await flush();
  let started = false;
  act(() => {
    started = tracker.startSupplementTask(request);
  });
  expect(started).toBe(true);
  expect(tracker.tasks.map((t) => t.status)).toEqual(["submitting"]);
  const [start] = host.openRequests("project_start_supplement_task");
  expect(start.args).toEqual({ projectId: "p1", request });
  await act(async () => host.answer(start.id, record("running", { taskNo: "T1" })));
  await flush();
  const waits = host.openRequests("project_wait_supplement_task");
  expect(waits.map((r) => r.args)).toEqual([{ projectId: "p1", jobId: "supplement-a" }]);
  // A listing of the same running task does not start a second wait.
  host.handle("project_list_supplement_tasks", () => [record("running", { taskNo: "T1" })]);
  await act(async () => vi.advanceTimersByTimeAsync(3_000));
  expect(sent("project_wait_supplement_task")).toHaveLength(1);
  await act(async () =>
    host.answer(waits[0].id, record("success", { taskNo: "T1", updatedAt: "2026-01-01T00:00:09Z" })),
  );
  await flush();
  expect(tracker.tasks.map((t) => t.status)).toEqual(["success"]);
});

it("turns the placeholder into a failed task when the start command fails", async () => {
  render(<Probe projectId="p1" />);
  await flush();
  act(() => void tracker.startSupplementTask(request));
  const [start] = host.openRequests("project_start_supplement_task");
  await act(async () => host.fail(start.id, "output already exists"));
  await flush();
  expect(tracker.tasks).toMatchObject([{ jobId: "supplement-a", status: "failed", error: "output already exists" }]);
});

it("refuses to start without a project and removes a dismissed task", async () => {
  const view = render(<Probe projectId={null} />);
  expect(tracker.startSupplementTask(request)).toBe(false);
  host.handle("project_recover_supplement_tasks", () => [record("failed")]);
  host.handle("project_dismiss_supplement_task", () => ({ ok: true }));
  view.rerender(<Probe projectId="p1" />);
  await flush();
  expect(tracker.tasks).toHaveLength(1);
  act(() => tracker.dismissSupplementTask("p1", "supplement-a"));
  await flush();
  expect(tracker.tasks).toEqual([]);
});
