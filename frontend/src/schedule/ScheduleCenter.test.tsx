// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../bridge";
import { createMockTransport } from "../bridge/mockTransport";
import { i18next } from "../locales";
import { ScheduleCenter } from "./ScheduleCenter";

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);

const task = (id: string, name: string) => ({
  id,
  projectId: "p1",
  projectName: "Reports",
  projectPath: "/p",
  name,
  prompt: "do it",
  scheduleKind: "period",
  scheduleJson: JSON.stringify({ unit: "daily", time: "09:00" }),
  permissionMode: "safe",
  modelId: "m1",
  workflowSkillPath: null,
  enabled: true,
  nextRunAt: "2030-01-01T01:00:00Z",
  lastRunAt: null,
  createdAt: "",
  updatedAt: "",
});
const run = (id: string, taskId: string) => ({
  id,
  scheduledTaskId: taskId,
  conversationId: null,
  scheduledFor: "2030-01-01T01:00:00Z",
  status: "queued",
  codexTaskId: null,
  startedAt: null,
  finishedAt: null,
  errorMessage: null,
  createdAt: "",
  updatedAt: "",
});

async function mount(models = [{ id: "m1", displayName: "Model", modelName: "m" }]) {
  const host = createMockTransport({ scheduled_task_list: () => ({ tasks: [task("a", "Alpha"), task("b", "Beta")] }) });
  installBridgeTransport(host);
  render(
    <ScheduleCenter
      projects={[{ id: "p1", name: "Reports" }]}
      gatewayModels={models}
      defaultModelId="gone"
      onOpenConversation={() => undefined}
    />,
  );
  await act(async () => undefined);
  return host;
}

describe("schedule centre", () => {
  it("refuses to save without a prompt or an available model, and sends nothing", async () => {
    const error = vi.spyOn(toast, "error");
    const host = await mount();
    fireEvent.click(screen.getByTestId("schedule-add"));
    fireEvent.click(screen.getByTestId("schedule-save"));
    expect(error).toHaveBeenLastCalledWith("Choose a project and describe the task first.");
    fireEvent.change(screen.getByRole("textbox", { name: /Describe what the agent/ }), { target: { value: "do it" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Model" }), { target: { value: "" } });
    fireEvent.click(screen.getByTestId("schedule-save"));
    expect(error).toHaveBeenLastCalledWith("Choose an available gateway model.");
    expect(host.requests.some((r) => r.cmd === "scheduled_task_create")).toBe(false);
  });

  it("drops the runs of a task that is no longer selected", async () => {
    const host = await mount();
    const [first] = host.openRequests("scheduled_task_list_runs");
    expect(first.args).toEqual({ taskId: "a", limit: 100 });
    fireEvent.click(screen.getByRole("button", { name: /Beta/ }));
    await act(async () => host.answer(first.id, [run("r-a", "a")]));
    expect(screen.queryByTestId("schedule-run")).toBeNull();
    const [second] = host.openRequests("scheduled_task_list_runs");
    await act(async () => host.answer(second.id, [run("r-b", "b")]));
    expect(screen.getAllByTestId("schedule-run")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Cancel queued run" })).toBeTruthy();
  });

  it("shows a run's stored failure in the page's language", async () => {
    const host = await mount();
    const [runs] = host.openRequests("scheduled_task_list_runs");
    const failed = { ...run("r-a", "a"), status: "failed", errorMessage: "定时任务执行已中断" };
    await act(async () => host.answer(runs.id, [failed]));
    expect(screen.getByText("The scheduled run was interrupted")).toBeTruthy();
  });
});
