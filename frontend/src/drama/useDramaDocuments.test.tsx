// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { workspaceFile } from "../bridge/recordFixtures";
import "../locales/i18n";
import { nativeErrorText } from "../shared/lib/nativeRefusals";
import { i18next } from "../locales/i18n";
import { PROJECT_DOCUMENT } from "../canvas/documentKeys";
import { useDramaDocuments } from "./useDramaDocuments";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));

describe("the drama project's settings document", () => {
  // Broken JSON is unreadable with its reason; a valid but incomplete document is only incomplete.
  it.each([
    ['{ "projectConfig": { "visualStyle": ', true],
    ['{ "projectConfig": {} }', false],
  ])("%s is taken as unreadable: %s", async (content, unreadable) => {
    invoke.mockImplementation(async (command: string, args: { path?: string }) => {
      if (command === "project_read_workspace_file" && args.path === PROJECT_DOCUMENT)
        return workspaceFile(PROJECT_DOCUMENT, content);
      throw new Error(`IO 错误: ${args.path}: No such file (os error 2)`);
    });
    const { result } = renderHook(() => useDramaDocuments("p1", true, []));
    await waitFor(() => expect(result.current.configFile).not.toBeNull());
    const refused = result.current.configRefused;
    expect(refused !== null).toBe(unreadable);
    expect(result.current.refusedDocuments.length).toBe(unreadable ? 1 : 0);
    if (refused) {
      await i18next.changeLanguage("en");
      expect(refused.path).toBe(PROJECT_DOCUMENT);
      expect(nativeErrorText(refused.error, i18next.t)).toMatch(/^JSON parse error: .+/);
    }
  });
});
