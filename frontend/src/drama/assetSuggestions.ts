// Attention lists derived from the read documents: names the storyboards use
// that no definition covers, and characters a narrator voice could reuse.
import type { AssetDefinition, AssetKind } from "./assetDefinitions";
import type { IgnoredAssets } from "./projectArtifacts";
import { byText, isNarratorName, normalizeAssetName } from "./semanticValues";
import type { StoryboardScene } from "./storyboardScenes";
import type { CharacterVoice } from "./voices";

export type NewAssetSuggestion = {
  id: string;
  kind: AssetKind;
  name: string;
  episodeLabels: string[];
  sceneIds: string[];
};

const kindOrder: AssetKind[] = ["character", "scene", "prop"];
const notCharacters = new Set(["旁白", "narrator", "无", "none"]);
const sceneSuffixedName = /_EP\d+_SC\d+_EP\d+_SC\d+$/i;

export function newAssetSuggestions(input: {
  scenes: StoryboardScene[];
  definitions: AssetDefinition[];
  ignored: IgnoredAssets;
}): NewAssetSuggestion[] {
  const defined = new Set(
    input.definitions.flatMap((d) => [d.name, ...d.lookupNames].map((name) => `${d.kind}:${normalizeAssetName(name)}`)),
  );
  const found = new Map<string, NewAssetSuggestion>();
  for (const scene of input.scenes) {
    const named: Array<[AssetKind, string[]]> = [
      ["character", scene.characters],
      ["scene", scene.scenes],
      ["prop", scene.props],
    ];
    for (const [kind, names] of named) {
      for (const name of names) {
        const key = normalizeAssetName(name);
        if (!key || defined.has(`${kind}:${key}`) || input.ignored[kind].has(key)) continue;
        if (kind === "character" && (notCharacters.has(name.trim().toLowerCase()) || sceneSuffixedName.test(name))) {
          continue;
        }
        const id = `${kind}:${key}`;
        const suggestion = found.get(id) ?? { id, kind, name, episodeLabels: [], sceneIds: [] };
        const label = `EP${String(scene.part).padStart(2, "0")}`;
        if (!suggestion.episodeLabels.includes(label)) suggestion.episodeLabels.push(label);
        if (!suggestion.sceneIds.includes(scene.sceneId)) suggestion.sceneIds.push(scene.sceneId);
        found.set(id, suggestion);
      }
    }
  }
  return [...found.values()]
    .map((s) => ({ ...s, episodeLabels: s.episodeLabels.sort(byText), sceneIds: s.sceneIds.sort(byText) }))
    .sort((a, b) => kindOrder.indexOf(a.kind) - kindOrder.indexOf(b.kind) || byText(a.name, b.name));
}

const voiceKey = (name: string) => name.toLowerCase().replace(/[\s_-]/g, "");

export function narratorVoiceCandidates(input: {
  definitions: AssetDefinition[];
  characterVoices: CharacterVoice[];
}): Array<{ name: string; hasVoice: boolean }> {
  const voiced = new Set(input.characterVoices.filter((v) => v.audioPath).map((v) => voiceKey(v.characterName)));
  const seen = new Set<string>();
  const candidates: Array<{ name: string; hasVoice: boolean }> = [];
  for (const definition of input.definitions) {
    if (definition.kind !== "character" || definition.voiceOnly || isNarratorName(definition.name)) continue;
    const key = voiceKey(definition.name);
    if (seen.has(key)) continue;
    seen.add(key);
    candidates.push({
      name: definition.name,
      hasVoice: definition.lookupNames.some((name) => voiced.has(voiceKey(name))),
    });
  }
  return candidates.sort((a, b) => byText(a.name, b.name));
}
