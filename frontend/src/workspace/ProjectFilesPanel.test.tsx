// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { projectRecord, workspaceEntries } from "../bridge/recordFixtures";
import "../locales/i18n";
import type { InspectorSlot } from "../shared/ui/InspectorSplit";
import { ProjectFilesPanel } from "./ProjectFilesPanel";

afterEach(cleanup);

// Shows where the panel placed the inspector and how it asked for JSON.
const slot = (path: string, editableJson = false): InspectorSlot => ({
  path,
  editableJson,
  render: ({ jsonPreviewMode, resizeHandleProps }) => (
    <section data-testid="slot" data-json={jsonPreviewMode} data-edge={resizeHandleProps ? "yes" : "no"} />
  ),
});

function renderPanel(inspector: InspectorSlot | null) {
  render(
    <ProjectFilesPanel
      project={projectRecord({ id: "p1", path: "/work/p1", name: "Harbour" })}
      entries={workspaceEntries(["notes.txt", "data.json"])}
      focusedPath=""
      isLoading={false}
      error=""
      inspector={inspector}
      onCopyProjectPath={vi.fn()}
      onOpenProjectFolder={vi.fn()}
      onOpenWorkspacePath={vi.fn()}
    />,
  );
}

describe("the open file in the files panel", () => {
  it.each([
    ["notes.txt", false, "embedded", "viewer", "yes"],
    ["", false, "embedded", "viewer", "yes"],
    ["data.json", false, "full", "viewer", "no"],
    ["logs/run.JSONL", false, "full", "viewer", "no"],
    ["视频片段/分组方案/EP01 视频分组方案.json", true, "full", "editor", "no"],
  ])("%s (editable JSON %s) shows %s, JSON in the %s, resize edge %s", (path, editableJson, place, json, edge) => {
    renderPanel(slot(path, editableJson));
    const split = screen.getByTestId("inspector-split");
    expect(split.dataset.inspector).toBe(place);
    expect(screen.getByTestId("slot").dataset).toMatchObject({ json, edge });
    const tree = screen.getByTestId("project-files-tree-scroll-region").closest("[inert]");
    expect(tree !== null).toBe(place === "full");
  });

  it("shows only the tree while nothing is open", () => {
    renderPanel(null);
    expect(screen.getByTestId("inspector-split").dataset.inspector).toBe("none");
    expect(screen.queryByTestId("slot")).toBeNull();
    expect(screen.getByTestId("project-files-tree-scroll-region").closest("[inert]")).toBeNull();
  });
});
