// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { i18next } from "../locales/i18n";
import type { EpisodeGroup } from "../canvas/episodeGroup";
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

it("asks about video references above itself, where the confirmation can be clicked", async () => {
  await i18next.changeLanguage("en");
  const props = open({
    confirmedModel: "minimax-h3-2k",
    draft: {
      group,
      shots: [{ label: "EP02_SC05", ordinal: 1, durationSeconds: 3, payload: {} }],
      contextVideos: [],
      references: [reference("林晓", "a/林晓.png"), reference("镜头", "a/镜头.mp4")],
      outputPath: "补镜头/EP02/GROUP03_补镜头01.mp4",
    },
  });
  fireEvent.click(screen.getByTestId("supplement-generate"));
  const dialog = screen.getByTestId("supplement-dialog");
  const confirmation = screen.getByTestId("confirm-dialog");
  const layer = (element: Element) => /(?:^|\s)z-(\S+)/.exec(element.className)?.[1];
  // On one layer, the later one in the page is drawn above.
  expect(layer(confirmation)).toBe(layer(dialog));
  expect(dialog.compareDocumentPosition(confirmation) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  fireEvent.click(screen.getByTestId("confirm-dialog-confirm"));
  expect(props.onStartSupplementTask).toHaveBeenCalledWith(
    expect.objectContaining({ references: [expect.objectContaining({ kind: "image", path: "a/林晓.png" })] }),
  );
});

it("follows the project's confirmed model until the user picks one", async () => {
  await i18next.changeLanguage("en");
  const props = open({ confirmedModel: "minimax-h3-2k" });
  const select = () => screen.getByTestId<HTMLSelectElement>("supplement-model");
  cleanup();
  const { rerender } = render(<SupplementDialog {...props} />);
  rerender(<SupplementDialog {...props} confirmedModel="kling-3.0-omni-720p" />);
  expect(select().value).toBe("kling-3.0-omni-720p");
  fireEvent.change(select(), { target: { value: "sd2.0-fast-720p" } });
  rerender(<SupplementDialog {...props} confirmedModel="minimax-h3-2k" />);
  expect(select().value).toBe("sd2.0-fast-720p");
});
