// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { i18next } from "../../locales";
import { buildRedrawExecutionPolicy, legacyDefaultRedrawPolicy, type RedrawExecutionPolicy } from "../executionPolicy";
import { ExecutionModeControl } from "./ExecutionModeControl";

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);

type Step = (user: ReturnType<typeof userEvent.setup>) => Promise<void>;
const click =
  (testId: string): Step =>
  (user) =>
    user.click(screen.getByTestId(testId));
const check =
  (label: string): Step =>
  (user) =>
    user.click(screen.getByLabelText(label));
const budget =
  (value: string): Step =>
  async (user) => {
    await user.clear(screen.getByTestId("redraw-budget"));
    if (value) await user.type(screen.getByTestId("redraw-budget"), value);
  };

async function apply(steps: Step[], status: "selection_required" | "selected" = "selection_required") {
  const onSave = vi.fn<(policy: RedrawExecutionPolicy) => Promise<void>>().mockResolvedValue();
  const user = userEvent.setup();
  render(
    <ExecutionModeControl
      policy={legacyDefaultRedrawPolicy()}
      status={status}
      episodeCodes={["EP02", "EP01"]}
      onSave={onSave}
    />,
  );
  for (const step of steps) await step(user);
  await user.click(screen.getByTestId("redraw-mode-apply"));
  return onSave.mock.calls[0]?.[0];
}

describe("ExecutionModeControl", () => {
  it("cannot apply before a mode is chosen when the project must choose one", () => {
    render(
      <ExecutionModeControl
        policy={legacyDefaultRedrawPolicy()}
        status="selection_required"
        episodeCodes={[]}
        onSave={vi.fn()}
      />,
    );
    expect(screen.getByRole("alert")).toBeTruthy();
    expect(screen.getByTestId<HTMLButtonElement>("redraw-mode-apply").disabled).toBe(true);
  });

  it.each<[string, Step[], Partial<RedrawExecutionPolicy>]>([
    [
      "guided",
      [click("redraw-mode-guided")],
      { mode: "guided", maxTotalCredits: null, assetImageStrategy: "generate" },
    ],
    ["fast with a budget", [click("redraw-mode-fast"), budget("250")], { mode: "fast", maxTotalCredits: 250 }],
    [
      "custom approving video quotes by hand",
      [click("redraw-mode-custom"), check("Video quote"), budget("7")],
      { mode: "custom", maxTotalCredits: null },
    ],
  ])("applies %s as a policy of the user over every episode", async (_name, steps, expected) => {
    const policy = await apply(steps);
    expect(policy).toMatchObject({ ...expected, episodeScope: ["EP01", "EP02"], confirmedBy: "user" });
  });

  it("applies the custom checkpoints and strategies in checkpoint order", async () => {
    const policy = await apply([
      click("redraw-mode-custom"),
      check("Final assembly"),
      check("Video grouping"),
      async (user) => {
        await user.selectOptions(screen.getByLabelText("Voices"), "user_upload");
      },
    ]);
    expect(policy?.manualCheckpoints).toEqual([
      "requirements",
      "delivery_spec",
      "voice_plan",
      "character_voice_assets",
      "video_grouping",
      "final_assembly",
    ]);
    expect(policy?.maxTotalCredits).toBe(100000);
  });

  it("refuses fast mode with an empty budget and saves nothing", async () => {
    const policy = await apply([click("redraw-mode-fast"), budget("")]);
    expect(policy).toBeUndefined();
    expect(screen.getByTestId("redraw-mode-error").textContent).toMatch(/total budget greater than 0/);
  });

  it("starts from the stored policy once one is chosen", () => {
    const stored = buildRedrawExecutionPolicy({ mode: "fast", maxTotalCredits: 42 });
    render(<ExecutionModeControl policy={stored} status="selected" episodeCodes={[]} onSave={vi.fn()} />);
    expect(screen.getByTestId("redraw-mode-fast").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId<HTMLInputElement>("redraw-budget").value).toBe("42");
    expect(screen.getByTestId("redraw-mode-badge").textContent).toBe("Fast mode");
  });
});
