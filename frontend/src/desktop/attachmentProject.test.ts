import { describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../bridge";
import { projectRecord } from "../bridge/recordFixtures";
import { defaultAttachmentProject } from "./attachmentProject";

const made = projectRecord({ id: "new", name: "Untitled project", path: "/w/Untitled-project" });

describe("the default project of attachments", () => {
  it.each<[string, ProjectRecord[], string]>([
    [
      "an earlier default project, its name padded",
      [projectRecord({ id: "d", name: " 未命名项目 ", path: "/w/d" })],
      "d",
    ],
    [
      "the first listed default project that is not managed",
      [
        projectRecord({ id: "m", name: "默认项目", path: "/w/m", managed: true }),
        projectRecord({ id: "a", name: "Untitled project", path: "/w/a" }),
        projectRecord({ id: "b", name: "默认项目", path: "/w/b" }),
      ],
      "a",
    ],
    ["a new project when none is left", [projectRecord({ id: "x", name: "Films", path: "/w/x" })], "new"],
  ])("is %s", async (_case, projects, id) => {
    const create = vi.fn(async () => made);
    expect((await defaultAttachmentProject(projects, create)).id).toBe(id);
    expect(create).toHaveBeenCalledTimes(id === "new" ? 1 : 0);
  });

  it.each<[string, ProjectRecord[], ProjectRecord, string]>([
    [
      "a found project without a folder",
      [projectRecord({ id: "d", name: "默认项目", path: " " })],
      made,
      "default_chat_attachment_project returned an invalid project.",
    ],
    ["a made project without an id", [], { ...made, id: "" }, "project_create returned an invalid project."],
    [
      "a made project that is no record",
      [],
      null as unknown as ProjectRecord,
      "project_create returned an invalid project.",
    ],
  ])("refuses %s", async (_case, projects, created, message) => {
    await expect(defaultAttachmentProject(projects, async () => created)).rejects.toThrow(message);
  });
});
