import { describe, expect, it } from "vitest";
import { buildRedrawVoicePlan, voiceBindingOf, VOICE_PLAN_FILE } from "./voicePlan";

const confirmedPlan = {
  selectionStatus: "confirmed",
  confirmationId: "c-1",
  scopeHash: "abc",
  confirmedScopeHash: "abc",
  confirmationSource: "user",
  selectedReferenceVideoCharacters: ["林晓"],
  uploaded_audio_characters: ["周舟", "陈默"],
  unboundVoiceCharacters: ["陈默"],
};
const mapping = {
  path: "转绘方案/全剧/character_voice_mapping.json",
  document: {
    character_voice_mapping: {
      林晓: { audio_path: "目标资产/角色/音色/林晓.mp3", targetName: "Lin Xiao" },
      "Zhou Zhou (周舟)": "目标资产/角色/音色/zz.wav",
    },
  },
};

describe("redraw voice plan", () => {
  it("binds audio by any mapped name, else by a containing key, and reads confirmed plan methods", () => {
    const plan = buildRedrawVoicePlan([mapping, { path: VOICE_PLAN_FILE, document: confirmedPlan }]);
    expect(voiceBindingOf(["Lin-Xiao"], [], undefined, plan)).toMatchObject({
      audioPath: "目标资产/角色/音色/林晓.mp3",
      bound: true,
      planMethod: "pending",
    });
    expect(voiceBindingOf(["林晓"], [], undefined, plan).planMethod).toBe("referenceVideo");
    expect(voiceBindingOf(["周舟"], [], undefined, plan)).toMatchObject({
      audioPath: "目标资产/角色/音色/zz.wav",
      planMethod: "uploadedAudio",
    });
    // listed under two methods: none
    expect(voiceBindingOf(["陈默"], [], undefined, plan)).toMatchObject({ bound: false, planMethod: "pending" });
  });

  it.each([
    ["a different confirmed scope", { confirmedScopeHash: "old" }],
    ["an unconfirmed selection", { selectionStatus: "draft" }],
    ["an agent's confirmation", { confirmationSource: "agent" }],
    ["a missing confirmation id", { confirmationId: "" }],
  ])("ignores a plan with %s", (_label, change) => {
    const plan = buildRedrawVoicePlan([{ path: VOICE_PLAN_FILE, document: { ...confirmedPlan, ...change } }]);
    expect(voiceBindingOf(["林晓"], [], undefined, plan).planMethod).toBe("pending");
  });

  it.each([
    [["EP01-SEG01", "EP01-SEG02", "EP02-SEG01", "EP02-SEG02"], undefined, true],
    [["EP01-SEG01", "EP01-SEG02", "EP02-SEG01"], undefined, false],
    [["EP01-SEG01"], true, true],
    [["a", "b", "c", "d", "e"], false, false],
  ])("segments %j with flag %s require a fixed voice: %s", (segments, flag, required) => {
    const binding = voiceBindingOf(["x"], segments, flag, buildRedrawVoicePlan([]));
    expect(binding).toMatchObject({ required, segmentCount: segments.length });
  });
});
