// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { i18next } from "../locales/i18n";
import type { EpisodeGroup } from "../shared/canvas/episodeGroup";
import { SupplementDialog, type SupplementDialogProps } from "./SupplementDialog";

afterEach(cleanup);

const group = {
  id: "EP02:EP02-GROUP03",
  groupLabel: "GROUP03",
  groupNumber: 3,
  references: [],
} as unknown as EpisodeGroup;
const reference = (name: string, path: string) => ({ id: path, kind: "asset" as const, name, detail: "", path });

function open(overrides: Partial<SupplementDialogProps> = {}) {
  const props: SupplementDialogProps = {
    projectId: "p1",
    workflow: "redraw",
    projectConfig: { aspect_ratio: "9:16" },
    projectAssets: [],
    draft: {
      group,
      shots: [{ label: "EP02_SC05", ordinal: 1, durationSeconds: 3, payload: { id: "EP02_SC05" } }],
      contextVideos: [],
      references: [reference("林晓", "a/林晓.png"), reference("旁白", "a/旁白.wav")],
      outputPath: "补镜头/EP02/GROUP03_补镜头01.mp4",
    },
    onClose: vi.fn(),
    onStartSupplementTask: vi.fn(() => true),
    ...overrides,
  };
  render(<SupplementDialog {...props} />);
  return props;
}

it("submits the request and closes", async () => {
  await i18next.changeLanguage("en");
  const props = open({ confirmedModel: "minimax-h3-2k" });
  expect(screen.getByTestId<HTMLSelectElement>("supplement-model").value).toBe("minimax-h3-2k");
  expect(screen.getByTestId("supplement-reference-counts").textContent).toBe("Images 1/9 · Videos 0/3 · Audio 1/3");
  fireEvent.click(screen.getByTestId("supplement-generate"));
  expect(props.onStartSupplementTask).toHaveBeenCalledWith(
    expect.objectContaining({ model: "minimax-h3-2k", aspectRatio: "9:16", durationSeconds: 4, workflow: "redraw" }),
  );
  expect(props.onClose).toHaveBeenCalled();
});

it("keeps the dialog open with the reason when nothing can be sent", async () => {
  await i18next.changeLanguage("en");
  const props = open({ confirmedModel: "minimax-h3-2k" });
  fireEvent.click(screen.getAllByLabelText("Remove reference")[0]);
  expect(screen.getByTestId<HTMLTextAreaElement>("supplement-prompt").value.split("\n")[0]).toBe(
    "Reference info: Audio 1 is (旁白: 旁白, file: 旁白.wav)",
  );
  fireEvent.click(screen.getByTestId("supplement-generate"));
  expect(screen.getByTestId("supplement-error").textContent).toMatch(/at least one image reference/);
  expect(props.onStartSupplementTask).not.toHaveBeenCalled();
  expect(props.onClose).not.toHaveBeenCalled();
});
