// What the drama canvases read from the project: the workspace index, the
// project configuration with its path contract, and the asset definition
// files, joined into the drama asset model.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef } from "react";
import { invokeCommand } from "../../bridge";
import { CANVAS_CONFIG_FILES } from "../../canvas/documentKeys";
import type { WorkspaceEntry } from "../../canvas/media";
import { normalizePath } from "../../canvas/names";
import { isPlainObject, parseJsonOrNull } from "../../canvas/tolerantJson";
import type { DramaAssetPaths } from "../assetFiles";
import { definitionKindOf, isNarratorMappingFile } from "../assetFiles";
import { buildDramaAssetModel, type DefinitionFile } from "../assetModel";
import { readDocumentOrRefusal, type RefusedDocument } from "../../shared/lib/textFile";
import { useWorkspaceChangeVersion } from "../../shared/workspaceChanges";
import { readDramaPathContract, type DramaPathContract } from "../model/pathContract";

export interface DramaCanvasFiles {
  entries: WorkspaceEntry[];
  contract: DramaPathContract;
  /** The documents there that were refused on read (too large, not UTF-8, unreadable), with the reasons. */
  refused: RefusedDocument[];
  /** The project configuration (its `projectConfig` member when it has one). */
  config: Record<string, unknown> | null;
  definitions: DefinitionFile[];
}

export const assetPathsOf = (contract: DramaPathContract): DramaAssetPaths => {
  const p = contract.paths;
  return {
    characters: p.characters,
    characterTurnarounds: p.characterTurnarounds,
    characterReferenceVideos: p.characterReferenceVideos,
    characterVoices: p.characterVoices,
    narratorVoices: p.narratorVoices,
    narratorVoiceMapping: p.narratorVoiceMapping,
    scenes: p.scenes,
    props: p.props,
    wardrobe: p.wardrobe,
  };
};

async function loadFiles(projectId: string): Promise<DramaCanvasFiles> {
  const entries = await invokeCommand("project_collect_workspace_index", { projectId });
  const present = new Set(entries.filter((e) => !e.isDir).map((e) => normalizePath(e.path)));
  let config: Record<string, unknown> | null = null;
  let contractText: { path: string; content: string } | null = null;
  const refused: RefusedDocument[] = [];
  for (const path of CANVAS_CONFIG_FILES) {
    if (!present.has(path)) continue;
    const read = await readDocumentOrRefusal(projectId, path);
    // A settings document that is there but refused is not passed over for another file's settings.
    if (read.refused) {
      refused.push(read.refused);
      break;
    }
    const content = read.file?.content ?? null;
    const parsed = content === null ? null : parseJsonOrNull(content);
    if (!isPlainObject(parsed)) continue;
    contractText = { path, content: content! };
    const inner = parsed.projectConfig ?? parsed.project_config;
    config = isPlainObject(inner) ? inner : parsed;
    break;
  }
  const contract = readDramaPathContract(contractText);
  const wanted = [...present].filter(
    (path) => definitionKindOf(path) !== null || isNarratorMappingFile(path, assetPathsOf(contract)),
  );
  const reads = await Promise.all(wanted.map((path) => readDocumentOrRefusal(projectId, path)));
  const definitions: DefinitionFile[] = [];
  reads.forEach((read, i) => {
    if (read.refused) refused.push(read.refused);
    else if (read.file) definitions.push({ path: wanted[i], content: read.file.content });
  });
  return { entries, contract, config, definitions, refused };
}

export const dramaCanvasKey = (projectId: string) => ["drama-canvas", projectId] as const;

export function useDramaCanvasData(projectId: string) {
  const client = useQueryClient();
  const query = useQuery({ queryKey: dramaCanvasKey(projectId), queryFn: () => loadFiles(projectId) });
  const files = query.data ?? null;
  const assetModel = useMemo(
    () => (files ? buildDramaAssetModel(files.entries, files.definitions, assetPathsOf(files.contract)) : null),
    [files],
  );
  const refresh = useCallback(
    () => client.invalidateQueries({ queryKey: dramaCanvasKey(projectId) }),
    [client, projectId],
  );
  // Files written outside the canvas (a finished pickup shot) are read again.
  const version = useWorkspaceChangeVersion(projectId);
  const seen = useRef(version);
  useEffect(() => {
    if (seen.current === version) return;
    seen.current = version;
    void refresh();
  }, [version, refresh]);
  return { files, assetModel, isLoading: query.isPending, refresh };
}
