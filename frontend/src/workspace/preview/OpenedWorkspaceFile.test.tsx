// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { workspaceFile } from "../../bridge/recordFixtures";
import { i18next } from "../../locales/i18n";
import { isVideoGroupingPlanPath } from "./fileKinds";
import { OpenedWorkspaceFile } from "./OpenedWorkspaceFile";
import type { WorkspaceFileState } from "./useWorkspaceFile";

afterEach(cleanup);

function fileState(path: string, content: string): WorkspaceFileState {
  const preview = workspaceFile(path, content);
  return {
    project: { id: "p1", path: "/p" },
    orphaned: false,
    preview,
    previewContent: content,
    error: "",
    isLoading: false,
    impact: null,
    openFile: vi.fn(),
    showFile: vi.fn(),
    close: vi.fn(),
    setPreviewContent: vi.fn(),
    save: vi.fn(),
    openFolder: vi.fn(),
    confirmImpact: vi.fn(),
    cancelImpact: vi.fn(),
    conflict: null,
    overwriteConflict: vi.fn(),
    takeConflict: vi.fn(),
    dismissConflict: vi.fn(),
    deleted: false,
    recreateDeleted: vi.fn(),
    dismissDeleted: vi.fn(),
  };
}

describe("a workspace that lets only some files be edited", () => {
  it.each([
    ["视频片段/分组方案/EP01 视频分组方案.json", '{"groups":[]}', true],
    ["转绘后内容/目标资产/角色.json", '{"characters":[]}', false],
    ["转绘后内容/目标资产/角色/角色音色方案.md", "# Voices", false],
  ])("opens %s with editing %s", (path, content, editable) => {
    render(
      <OpenedWorkspaceFile
        file={fileState(path, content)}
        project={{ path: "/p" }}
        layout="embedded"
        editable={isVideoGroupingPlanPath}
      />,
    );
    expect(screen.getByTestId("workspace-inspector").dataset.layout).toBe("embedded");
    expect(screen.queryByTestId("workspace-inspector-save") !== null).toBe(editable);
    expect(screen.getByTestId("workspace-inspector-mode").textContent).toBe(
      editable ? i18next.t("agent.desktop.workspaceEditable") : i18next.t("agent.desktop.workspaceReadOnly"),
    );
  });
});
