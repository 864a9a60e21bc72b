import { describe, expect, it } from "vitest";
import type { ConversationRecord, ProjectRecord } from "../bridge";
import { conversationRecord, projectRecord } from "../bridge/recordFixtures";
import {
  ageLabelOf,
  mergeProjects,
  projectsInMergeOrder,
  replaceInList,
  sortByActivityThenTitle,
  sortConversations,
} from "./conversationOrder";

const conversation = (id: string, fields: Partial<ConversationRecord> = {}) => conversationRecord({ id, ...fields });
const project = (id: string, path: string, fields: Partial<ProjectRecord> = {}) =>
  projectRecord({ id, path, ...fields });

describe("conversation order", () => {
  it("puts pinned first, then the newest activity, then the newest creation", () => {
    const list = [
      conversation("old"),
      conversation("messaged", { lastMessageAt: "2026-03-01T00:00:00Z" }),
      conversation("pinned", { pinned: true }),
      conversation("newer-created", { createdAt: "2026-01-02T00:00:00Z" }),
    ];
    expect(sortConversations(list).map((c) => c.id)).toEqual(["pinned", "messaged", "newer-created", "old"]);
  });

  it("drops an archived record unless archived ones are included", () => {
    const list = [conversation("a"), conversation("b")];
    const archived = conversation("a", { archived: true });
    expect(replaceInList(list, archived, false).map((c) => c.id)).toEqual(["b"]);
    expect(
      replaceInList(list, archived, true)
        .map((c) => c.id)
        .sort(),
    ).toEqual(["a", "b"]);
  });

  it("lists equal activity times by title, descending", () => {
    const list = [conversation("x", { title: "alpha" }), conversation("y", { title: "Beta" })];
    expect(sortByActivityThenTitle(list).map((c) => c.title)).toEqual(["Beta", "alpha"]);
  });
});

describe("age labels", () => {
  const now = Date.parse("2026-01-02T12:00:00Z");
  it.each([
    ["2026-01-02T11:59:50Z", { key: "timeAgeMinutes", count: 1 }],
    ["2026-01-02T11:15:00Z", { key: "timeAgeMinutes", count: 45 }],
    ["2026-01-02T09:00:00Z", { key: "timeAgeHours", count: 3 }],
    ["2025-12-30T12:00:00Z", { key: "timeAgeDays", count: 3 }],
    ["2026-01-03T12:00:00Z", { key: "timeAgeMinutes", count: 1 }],
    ["not a time", null],
  ])("%s gives %j", (time, expected) => {
    expect(ageLabelOf(time, now)).toEqual(expected);
  });
});

describe("project list", () => {
  it("shows a folder known to both the settings and the database once, as the database record", () => {
    const merged = mergeProjects(
      [project("db", "/home/u/Film")],
      [
        { id: "settings", name: "Film (settings)", path: "/home/u/film/" },
        { id: "", name: "broken", path: "/x" },
      ],
      {},
    );
    expect(merged.map((p) => p.id)).toEqual(["db"]);
  });

  it("orders projects by their newest conversation, else their own times", () => {
    const merged = mergeProjects(
      [project("quiet", "/a", { updatedAt: "2026-02-01T00:00:00Z" }), project("busy", "/b")],
      [],
      { busy: [conversation("c", { lastMessageAt: "2026-03-01T00:00:00Z" })] },
    );
    expect(merged.map((p) => p.id)).toEqual(["busy", "quiet"]);
  });

  it("keeps the merge order apart from the shown order: settings entries first, a database record in its place", () => {
    const database = [project("new", "/n", { updatedAt: "2026-03-01T00:00:00Z" }), project("film", "/f/")];
    const fromSettings = [
      { id: "old", name: "old", path: "/o", updatedAt: "2026-01-01T00:00:00Z" },
      { id: "film-s", name: "film", path: "/F" },
    ];
    expect(projectsInMergeOrder(database, fromSettings).map((p) => p.id)).toEqual(["old", "film", "new"]);
    expect(mergeProjects(database, fromSettings, {})[0].id).toBe("new");
  });
});
