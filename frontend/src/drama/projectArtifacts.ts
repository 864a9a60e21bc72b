// The project's artifact list and the relationships between artifacts, and
// the lists of proposed assets the user chose to ignore.
import { firstText, isJsonObject, nameList, normalizeAssetName } from "./semanticValues";
import type { AssetKind } from "./assetDefinitions";

export const artifactsDocumentPath = ".mirevak/artifacts.json";

export type ProjectArtifact = {
  id: string;
  path: string;
  label: string;
  kind: string;
  status: string;
  episode: string;
  sceneId: string;
  groupId: string;
  sourcePath: string;
};
export type ArtifactRelationship = { id: string; from: string; to: string; kind: string; sourcePath: string };

const objectsOf = (value: unknown) => (Array.isArray(value) ? value.filter(isJsonObject) : []);

export function parseProjectArtifacts(
  document: unknown,
  sourcePath: string,
): { artifacts: ProjectArtifact[]; relationships: ArtifactRelationship[] } {
  if (!isJsonObject(document)) return { artifacts: [], relationships: [] };
  const artifacts = objectsOf(document.artifacts).map((entry, index) => {
    const path = firstText(entry, ["path", "localPath", "filePath"]);
    const id = firstText(entry, ["id", "artifactId", "key"]) || path || `${sourcePath}:artifact:${index}`;
    return {
      id,
      path,
      label: firstText(entry, ["label", "name", "title"]) || path || id,
      kind: firstText(entry, ["kind", "type", "artifactType"]),
      status: firstText(entry, ["status"]),
      episode: firstText(entry, ["episode", "episodeId", "part"]),
      sceneId: firstText(entry, ["sceneId", "scene_id", "scene"]),
      groupId: firstText(entry, ["groupId", "group_id", "group"]),
      sourcePath,
    };
  });
  const relationships = objectsOf(document.relationships).flatMap((entry, index) => {
    const from = firstText(entry, ["from", "source", "sourceId", "source_id"]);
    const to = firstText(entry, ["to", "target", "targetId", "target_id"]);
    if (!from || !to) return [];
    return [
      {
        id: firstText(entry, ["id"]) || `${sourcePath}:relationship:${index}`,
        from,
        to,
        kind: firstText(entry, ["kind", "type", "relationship"]),
        sourcePath,
      },
    ];
  });
  return { artifacts, relationships };
}

export type IgnoredAssets = Record<AssetKind, Set<string>>;

export const emptyIgnoredAssets = (): IgnoredAssets => ({ character: new Set(), scene: new Set(), prop: new Set() });

// Adds a document's ignore lists to `into`.
export function addIgnoredAssets(document: unknown, into: IgnoredAssets): IgnoredAssets {
  if (!isJsonObject(document)) return into;
  for (const kind of ["character", "scene", "prop"] as const) {
    for (const name of nameList(document[kind])) {
      const key = normalizeAssetName(name);
      if (key) into[kind].add(key);
    }
  }
  return into;
}
