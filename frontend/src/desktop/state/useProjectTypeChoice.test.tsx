// @vitest-environment jsdom
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { projectRecord } from "../../bridge/recordFixtures";
import { UNIVERSAL_TYPE } from "../projectTypes";
import { useProjectTypeChoice } from "./useProjectTypeChoice";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));

beforeEach(() => {
  invoke.mockReset();
  invoke.mockResolvedValue([]);
});

async function renderChoice() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  const hook = renderHook(() => useProjectTypeChoice(), { wrapper });
  await waitFor(() => expect(hook.result.current.types.length).toBeGreaterThan(0));
  return hook;
}

const untyped = projectRecord({ id: "p", path: "/w/p" });
const drama = projectRecord({ id: "d", path: "/w/d", projectType: "drama-gen" });

describe("a new chat in a project whose folder was indexed", () => {
  it.each<[string, ReturnType<typeof projectRecord>, string[] | null, string]>([
    ["no type and a drama workbench in the folder", untyped, ["a.txt", ".mirevak/workbench.json"], "drama"],
    ["no type and the folder not indexed yet", untyped, null, "plain"],
    ["no type and no drama files", untyped, ["a.txt"], "plain"],
  ])("with %s is %s", async (_case, project, paths, kind) => {
    const { result } = await renderChoice();
    act(() => result.current.selectType(UNIVERSAL_TYPE));
    act(() => result.current.setPendingWorkflowPath(null));
    expect(result.current.classify(project, null, paths).kind).toBe(kind);
  });
});

describe("the project type of a new chat", () => {
  it.each<[string, ReturnType<typeof projectRecord>, { dramaFiles: boolean; preparedHere: boolean }, boolean, boolean]>(
    [
      ["a plain project", untyped, { dramaFiles: false, preparedHere: false }, false, false],
      ["drama files in the folder", untyped, { dramaFiles: true, preparedHere: false }, false, true],
      ["a workspace this page prepared", untyped, { dramaFiles: false, preparedHere: true }, false, true],
      [
        "a workspace this page prepared, all-purpose chosen",
        untyped,
        { dramaFiles: false, preparedHere: true },
        true,
        false,
      ],
      ["a drama project, all-purpose chosen", drama, { dramaFiles: false, preparedHere: false }, true, false],
    ],
  )("is locked for %s: %s", async (_case, project, folder, universal, locked) => {
    const { result } = await renderChoice();
    const other = result.current.types.find((type) => type.id !== UNIVERSAL_TYPE.id)!;
    act(() => result.current.selectType(universal ? UNIVERSAL_TYPE : other));
    expect(result.current.lockedFor(project, false, folder)).toBe(locked);
    expect(result.current.lockedFor(project, true, folder)).toBe(false);
  });
});

describe("the type the composer shows", () => {
  const legacy = projectRecord({ id: "l", path: "/w/l", projectType: "drama-localization" });
  it.each<[string, ReturnType<typeof projectRecord>, string | null | undefined, string]>([
    ["a free new chat", untyped, undefined, "mirevak_studio"],
    ["a legacy redraw project's new chat", legacy, null, "legacy-redraw"],
    ["a conversation on the drama path in a project without a type", untyped, "drama-gen/SKILL.md", "drama-gen"],
    ["a conversation without a path in a drama project", drama, null, "drama-gen"],
  ])("the composer shows its type for %s", async (_case, project, settledPath, shown) => {
    const { result } = await renderChoice();
    act(() => result.current.selectType(UNIVERSAL_TYPE));
    const choice = result.current.composerChoice(project, settledPath);
    expect(choice.shown?.id).toBe(shown);
    expect(choice.options.map((type) => type.id)).toContain(shown);
  });
});
