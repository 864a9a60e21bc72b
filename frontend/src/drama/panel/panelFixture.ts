// The drama panel's inputs for a project with nothing made yet, for tests.
import type { ProjectRecord } from "../../bridge";
import { readDramaPathContract } from "../model/pathContract";
import { readDramaProjectConfig } from "../model/projectConfig";
import type { DramaWorkspacePanelProps } from "./DramaWorkspacePanel";

export const CONFIG_FILE = ".mirevak/project.json";

export function dramaPanelProps(overrides: Partial<DramaWorkspacePanelProps> = {}): DramaWorkspacePanelProps {
  return {
    project: { id: "p1", name: "Film", path: "/home/u/Film" } as ProjectRecord,
    projectConfig: readDramaProjectConfig(null),
    pathContract: readDramaPathContract(null),
    projectConfigPath: CONFIG_FILE,
    projectConfigVersion: null,
    workbenchDefinitionFile: null,
    semanticFiles: [],
    memberRegion: null,
    isResettingWorkbench: false,
    uiLanguage: "en-US",
    workspaceIndex: [],
    workspaceIndexLoading: false,
    workspaceIndexError: null,
    onOpenWorkspacePath: () => {},
    onOpenEntry: () => {},
    onLoadWorkspaceFilePath: async () => null,
    onRefreshIndex: () => {},
    onSaveProjectConfig: async () => true,
    ...overrides,
  };
}
