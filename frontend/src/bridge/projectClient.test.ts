import { beforeEach, describe, expect, it } from "vitest";
import { installBridgeTransport } from "./defaultBridge";
import { createMockTransport, type MockTransport } from "./mockTransport";
import { projectClient } from "./projectClient";

let host: MockTransport;

beforeEach(() => {
  host = createMockTransport();
  installBridgeTransport(host);
});

describe("project client", () => {
  // The calls whose arguments the client builds itself; the others pass the caller's object on.
  it.each([
    [
      "root listing sends no path",
      () => projectClient.listWorkspaceEntries("p"),
      "project_list_workspace_entries",
      { projectId: "p" },
    ],
    [
      "folder listing",
      () => projectClient.listWorkspaceEntries("p", "a/b"),
      "project_list_workspace_entries",
      { projectId: "p", path: "a/b" },
    ],
    [
      "prompt history defaults to 50",
      () => projectClient.listUserPromptHistory("c"),
      "conversation_list_user_prompt_history",
      { conversationId: "c", limit: 50 },
    ],
    [
      "conversations",
      () => projectClient.listConversations("p", { includeArchived: true }),
      "project_list_conversations",
      { projectId: "p", includeArchived: true },
    ],
    [
      "drama workspace",
      () => projectClient.ensureDramaWorkspace("p", "N"),
      "project_ensure_drama_workspace",
      { projectId: "p", projectName: "N" },
    ],
    ["new project defaults to an empty input", () => projectClient.createProject(), "project_create", {}],
    [
      "read",
      () => projectClient.readWorkspaceFile("p", "x.md"),
      "project_read_workspace_file",
      { projectId: "p", path: "x.md" },
    ],
    [
      "asset permission",
      () => projectClient.allowAssetFile("/abs/a.png"),
      "project_allow_asset_file",
      { path: "/abs/a.png" },
    ],
  ] as const)("%s", async (_name, call, cmd, args) => {
    host.handle(cmd, () => null);
    await call();
    expect(host.requests.map((r) => [r.cmd, r.args])).toEqual([[cmd, args]]);
  });

  it("rejects with the command's message", async () => {
    host.handle("project_get_workspace_git_status", () => {
      throw new Error("project not found");
    });
    await expect(projectClient.getWorkspaceGitStatus("p")).rejects.toThrow("project not found");
  });
});
