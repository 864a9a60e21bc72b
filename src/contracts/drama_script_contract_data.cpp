// The drama workflow's script contract: the manifest form in full and, for
// the form carried in the agent's context, which rows it leaves out and
// which values it words differently. Kept as exact text, parsed on first use.

#include "contracts/drama_script_contract.h"

namespace mirevak::contracts {

// The code that reads this text relies on three members: "manifestContract" with its "scripts"
// array, "agentContextOmits", a list of ids, and "agentContextChanges", an object from id to
// replacement members. Ids are compared exactly, so renaming a script means changing it in each of
// the three where it occurs. A new row shows up in both forms unless its id is also added to the
// omitted ones: 26 rows less 4 omitted give the 22 of the agent's form. A row needs a string "id",
// since the agent's form looks its changes up by it.
std::string_view drama_script_contract_data_text() {
  // In a raw literal the quotes, backslashes and line breaks of the JSON stand as they are,
  // without C++ escapes. It ends at the first closing parenthesis followed by contract and a
  // quote, so the text must not contain that sequence. Everything between the delimiters is data,
  // and JSON has no comments, so notes for maintainers have to stay outside. Usage lines may be
  // written with the relative "node agent-skills/" prefix or with the environment variable already
  // in place, since the rewriting leaves the second kind alone. A reworded purpose repeats the
  // full sentence, so a change of rule in "scripts" usually has to be made in
  // "agentContextChanges" too.
  static constexpr std::string_view kText = R"contract({
  "manifestContract": {
    "id": "drama-gen-script-contract/v2",
    "workflowSkillPath": "drama-gen/SKILL.md",
    "fallbackPolicy": "Use these registered drama-gen wrapper scripts for production writes/submissions. Before any first-time visual-style selection or requested visual-style change, including a short natural-language direction that does not explicitly ask for recommendations, run refresh-visual-style-gallery with the user's direction and semantically compare it against every current member style's full name and description. A missing, empty, stale, or failed gallery refresh is a blocker, not evidence that the gallery has no match. Recommend exact matching gallery names and wait for confirmation; only enter custom-style drafting after the complete current gallery has no reasonable match or the user explicitly rejects the gallery candidates. Before every new group-video generation or regeneration task (one explicitly scoped batch may share one choice), read the current Mirevak Core image-to-video catalog and resolve the user's current natural-language intent to one exact model key. An explicit model request in the current task counts as that task's confirmation; otherwise recommend sd2.0-720p when it is still available and wait for confirmation. Never treat projectConfig.videoModel, a production-plan preference, or a previous task's model as authorization for the new task. Image and video generation are long-running tasks; always use the wrapper wait behavior and keep waiting until a terminal result/local file or an explicit failure. A PENDING response or a quiet terminal is not completion and must not trigger a second submission. When a text wrapper reports malformed model JSON, follow its jsonRecovery/nextAction and use repair-json-artifact before considering a rerun. If a required wrapper is missing, has an internal failure, times out, cannot be verified, or rejects a supplied candidate during validation, stop and report the blocker; do not hand-write replacement scripts or call lower-level Mirevak CLI/service paths directly. A generate-storyboard-groups result with status needs_agent_grouping_candidate or actionRequired is not a wrapper failure: first run the wrapper without --payload-file, then use only its returned model-selected prompt, candidatePath, candidateRequestId, and rerunUsage. Never select a grouping TXT from memory or a manifest fallback. Exact sd2.5-720p and sd2.5-720p-cheap use the 30-second policy and 4-30 second boundary.",
    "scripts": [
      {
        "id": "drama-canvas-action",
        "path": "drama-gen/scripts/drama-canvas-action.mjs",
        "usage": "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/scripts/drama-canvas-action.mjs --project-root <project> --action replace-character-main|replace-character-turnaround|replace-asset-image --target-name <asset> --selected-path <user-attachment> [--asset-kind scenes|props] [--current-asset-path <canonical-path>]",
        "purpose": "Replace a canonical short-drama character, scene, or prop image from a user attachment while updating its definition path; the attachment is always the source and the canonical asset is always the destination.",
        "policy": "required-for-user-attachment-asset-image-replacement"
      },
      {
        "id": "prepare-script-parts",
        "path": "drama-gen/scripts/prepare-script-parts.mjs",
        "usage": "node agent-skills/drama-gen/scripts/prepare-script-parts.mjs --project-root <project> --source-file <file>",
        "purpose": "Import and split screenplay source into canonical visible EPXX.txt script parts under 剧本/.",
        "policy": "preferred"
      },
      {
        "id": "refresh-visual-style-gallery",
        "path": "drama-gen/scripts/refresh-visual-style-gallery.mjs",
        "usage": "node agent-skills/drama-gen/scripts/refresh-visual-style-gallery.mjs --project-root <project> --query <user-style-direction>",
        "purpose": "Refresh the complete current Mirevak member visual-style gallery and return compact name, description, and styleCode data for semantic matching before any first-time style selection, recommendation, or requested change.",
        "policy": "required-before-style-recommendation-or-change",
        "forbid": [
          "Do not treat a missing, empty, stale, or failed gallery refresh as proof that no member style matches.",
          "Do not draft a custom style before comparing the user's direction against every current member style's full name and description.",
          "Do not enter custom-style drafting unless the complete current gallery has no reasonable match or the user explicitly rejects the gallery candidates."
        ]
      },
      {
        "id": "set-visual-style",
        "path": "drama-gen/scripts/set-visual-style.mjs",
        "usage": "node agent-skills/drama-gen/scripts/set-visual-style.mjs --project-root <project> --style-name <exact-gallery-style>",
        "purpose": "Write projectConfig.visualStyle only after the refreshed complete member gallery is semantically matched and the user confirms an exact gallery selection. Custom writes additionally require --custom-reason no-match|user-rejected-gallery and --custom-confirmed after the user confirms a full prompt.",
        "policy": "required-for-visual-style-config",
        "forbid": [
          "Do not write projectConfig.visualStyle with apply_patch, node -e, shell heredocs, direct JSON edits, or ad-hoc scripts.",
          "Do not accept a short free-form style name as confirmed unless it exists in the current member visual style gallery.",
          "Do not write visualStyle.description equal to visualStyle.name; require a gallery description or a confirmed full custom style prompt, which may be agent-drafted from the user's outside-gallery direction."
        ]
      },
      {
        "id": "identify-assets",
        "path": "drama-gen/scripts/identify-assets.mjs",
        "usage": "node agent-skills/drama-gen/scripts/identify-assets.mjs --project-root <project> --kind all",
        "purpose": "Identify and write backend-owned character, scene, and prop definition JSON with trace files.",
        "policy": "required-for-base-asset-definitions"
      },
      {
        "id": "generate-narrator-voice",
        "path": "drama-gen/scripts/generate-narrator-voice.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-narrator-voice.mjs --project-root <project> --prompt <confirmed-voice-description> --confirmed-prompt",
        "purpose": "Generate the confirmed voice-only narrator reference through Seed Audio, internally add the five-second/fast-speech/sample-line request constraints, save the audio, and update narrator_voice_mapping.json.",
        "policy": "commentary-mode-only;accept-any-non-empty-user-description;internal-seed-audio-constraints;no-narrator-images"
      },
      {
        "id": "bind-narrator-voice",
        "path": "drama-gen/scripts/bind-narrator-voice.mjs",
        "usage": "node agent-skills/drama-gen/scripts/bind-narrator-voice.mjs --project-root <project> (--audio <wav-or-mp3> | --source-character <confirmed-character> --defer-until-ready)",
        "purpose": "Bind an uploaded narrator audio file, or persist a confirmed character-voice reuse and automatically complete it after that character audio becomes ready.",
        "policy": "commentary-mode-only;deferred-character-reuse;no-narrator-images;asset-stage-completion-gate"
      },
      {
        "id": "generate-storyboards",
        "path": "drama-gen/scripts/generate-storyboards.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-storyboards.mjs --project-root <project> --episodes <list-or-range>",
        "purpose": "Generate standard storyboard JSON under 分镜/ from visible script parts through the Mirevak task selected by confirmed narrative mode, member region, and script language.",
        "policy": "requires-confirmed-project-language-and-narrative-mode;requires-confirmed-initial-asset-definitions;voice-statistics-after-storyboard-and-full-asset-settings;reference-images-not-required"
      },
      {
        "id": "repair-json-artifact",
        "path": "drama-gen/scripts/repair-json-artifact.mjs",
        "usage": "node agent-skills/drama-gen/scripts/repair-json-artifact.mjs --project-root <project> --trace <json-recovery-trace> --output-path <visible-json> --artifact-kind auto",
        "purpose": "Inspect and safely apply punctuation-only repairs to malformed AI-produced JSON, preserving raw responses, backups, provenance, and artifact-domain validation.",
        "policy": "required-for-malformed-model-json-recovery",
        "forbid": [
          "Do not hand-edit long malformed JSON or paste the raw payload into chat.",
          "Do not use --apply-safe when the recovery result changes semantic tokens, reports high risk, or fails domain validation.",
          "Do not use syntax recovery to make semantic changes to a valid storyboard or other artifact."
        ]
      },
      {
        "id": "process-new-assets",
        "path": "drama-gen/scripts/process-new-assets.mjs",
        "usage": "node agent-skills/drama-gen/scripts/process-new-assets.mjs --project-root <project> --design --confirm-selection (--name <asset>... | --all-candidates)",
        "purpose": "Review and design user-confirmed or storyboard-derived missing assets locally. When the wrapper returns needs_agent_asset_candidates, the current Agent must process nextAction.assets one item at a time: open the original promptPath with a file-reading tool, read the matching manifest context, generate exactly one pure JSON candidate at candidatePath, then run nextAction.applyUsage. The wrapper validates and merges definitions without a remote text task or taskCode.",
        "policy": "required-for-storyboard-new-asset-review-and-design",
        "forbid": [
          "Do not copy old definitions or backups, or directly write visible character, scene, or prop definition JSON.",
          "Do not hard-code multiple candidates in one Node, Python, shell, or here-doc script.",
          "Do not submit a remote text task or use a taskCode for new-asset design."
        ]
      },
      {
        "id": "save-artifact",
        "path": "mirevak-core/scripts/cli/save-artifact.js",
        "usage": "node $MIREVAK_CORE_DIR/scripts/cli/save-artifact.js --project-root <project> (--output-path '分镜/storyboard-EPXX.json' --content-file <json> --base-sha256 <hash> | --output-path '视频片段/分组方案/EPXX 视频分组方案.json' (--content-file <json> | --move-shots <ids> --from-group <group> --to-group <group>)) [--confirm-video-impact]",
        "purpose": "Apply explicit user-requested edits to an existing canonical storyboard or video grouping through the shared artifact schema, concurrency guard, backup, trace, and downstream invalidation gate, without rerunning storyboard generation.",
        "policy": "required-for-manual-canonical-storyboard-or-grouping-edits"
      },
      {
        "id": "generate-storyboard-groups",
        "path": "drama-gen/scripts/generate-storyboard-groups.mjs",
        "usage": "prepare: node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/scripts/generate-storyboard-groups.mjs --project-root <project> --episode <n> --model <exact-current-catalog-key>; apply: execute the returned rerunUsage after writing the candidate only to candidatePath",
        "purpose": "Confirm the exact target video model first and call this wrapper without --payload-file. Use only its returned model-selected prompt, candidatePath, candidateRequestId, and rerunUsage to create and apply one temporary pure grouping JSON candidate per episode. Exact sd2.5-720p and sd2.5-720p-cheap return the 30-second policy and 4-30 second boundary. The wrapper validates and writes grouping files plus model and candidate-request hash trace/confirmation state; it never persists a grouping prompt filename, generates the candidate remotely, submits a text task, or uses a taskCode.",
        "policy": "required-for-storyboard-grouping"
      },
      {
        "id": "build-character-main-image-prompts",
        "path": "drama-gen/scripts/build-character-main-image-prompts.mjs",
        "usage": "node agent-skills/drama-gen/scripts/build-character-main-image-prompts.mjs --project-root <project> --character <name>",
        "purpose": "Build deterministic prompt payloads for character main/reference images from current character definitions and project style. This script prints the current JSON to stdout; use prompts[0].prompt from that stdout result immediately, and do not read historical .mirevak/runs/asset_image_prompts/*.json files as the prompt source.",
        "policy": "required-before-character-main-image-generation"
      },
      {
        "id": "build-asset-image-prompts",
        "path": "drama-gen/scripts/build-asset-image-prompts.mjs",
        "usage": "node agent-skills/drama-gen/scripts/build-asset-image-prompts.mjs --project-root <project> --asset-type character-turnaround|scene-image|prop-image|wardrobe-image --name <asset>",
        "purpose": "Build deterministic prompt payloads and output paths for character turnarounds, scene images, prop images, and wardrobe images.",
        "policy": "required-before-non-main-asset-image-generation"
      },
      {
        "id": "generate-asset-image",
        "path": "drama-gen/scripts/generate-asset-image.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-asset-image.mjs --project-root <project> --prompt <text> --output-path <path> --wait",
        "purpose": "Submit formal short-drama asset image generation with explicit model policy and 16:9/2K asset geometry, then wait for the local output file when an output path is provided.",
        "policy": "required-for-asset-image-generation"
      },
      {
        "id": "batch-generate-asset-images",
        "path": "drama-gen/scripts/batch-generate-asset-images.mjs",
        "usage": "node agent-skills/drama-gen/scripts/batch-generate-asset-images.mjs --project-root <project> --asset-type base --missing-only --concurrency 30",
        "purpose": "Batch-build prompts and submit short-drama asset image tasks through generate-asset-image.mjs, with bounded concurrency and local-file completion checks.",
        "policy": "required-for-batch-asset-image-generation"
      },
      {
        "id": "continue-character-production-assets",
        "path": "drama-gen/scripts/continue-character-production-assets.mjs",
        "usage": "node agent-skills/drama-gen/scripts/continue-character-production-assets.mjs --project-root <project> --confirm-all-existing-main-images",
        "purpose": "Persist user-confirmed character main-image path/hash, generate only confirmed turnarounds, and refresh the post-storyboard voice plan only when storyboards exist.",
        "policy": "required-after-character-main-image-confirmation"
      },
      {
        "id": "analyze-character-voice-plan",
        "path": "drama-gen/scripts/analyze-character-voice-plan.mjs",
        "usage": "node agent-skills/drama-gen/scripts/analyze-character-voice-plan.mjs --project-root <project>",
        "purpose": "Explain cross-GROUP voice consistency, report per-role storyboard/GROUP/risk counts, and persist new generated-audio/uploaded-audio/no-fixed-voice selections while retaining legacy reference-video selections.",
        "policy": "required-before-character-reference-video-or-group-video-prompt-generation"
      },
      {
        "id": "generate-character-voices",
        "path": "drama-gen/scripts/generate-character-voices.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-character-voices.mjs --project-root <project> [--character <name>] [--dry-run] [--force]",
        "purpose": "Generate about four seconds of voice audio only for generatedAudioCharacters in the current confirmed plan, persist taskNo for recovery, and update character_voice_mapping.json with voice_source 音色文件.",
        "policy": "required-for-new-generated-character-voice-audio"
      },
      {
        "id": "generate-character-reference-videos",
        "path": "drama-gen/scripts/generate-character-reference-videos.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-character-reference-videos.mjs --project-root <project> --confirmation-id <confirmed-voice-plan-id> --concurrency 50",
        "purpose": "Revalidate the confirmed character voice plan, generate only its selected reference-video roles with the fixed sd2.0-fast-720p role-reference task, extract audio, and update voice mapping after successful jobs without reading the project video model.",
        "policy": "required-for-character-reference-video-generation"
      },
      {
        "id": "write-prompt-owned-json",
        "path": "drama-gen/scripts/write-prompt-owned-json.mjs",
        "usage": "node agent-skills/drama-gen/scripts/write-prompt-owned-json.mjs --project-root <project> --output-path <visible-json> --prompt-file prompts/<prompt>.txt --payload-file <payload-json>",
        "purpose": "Write prompt-owned visible JSON through the registered prompt contract and record prompt/payload trace hashes.",
        "policy": "required-for-manual-prompt-owned-json-writes"
      },
      {
        "id": "validate-prompt-json-contracts",
        "path": "drama-gen/scripts/validate-prompt-json-contracts.mjs",
        "usage": "node agent-skills/drama-gen/scripts/validate-prompt-json-contracts.mjs --project-root <project> --require-prompt-trace",
        "purpose": "Validate visible backend/prompt-owned JSON shapes and trace files before reporting durable workflow completion.",
        "policy": "required-after-visible-json-writes"
      },
      {
        "id": "build-video-group-prompts",
        "path": "drama-gen/scripts/build-video-group-prompts.mjs",
        "usage": "node agent-skills/drama-gen/scripts/build-video-group-prompts.mjs --project-root <project> --episode <n>",
        "purpose": "Build 视频片段/视频提示词/EPXX 视频提示词.json from confirmed grouping, storyboard, project config, asset definitions, and real asset files.",
        "policy": "required-before-group-video-generation"
      },
      {
        "id": "generate-video-groups",
        "path": "drama-gen/scripts/generate-video-groups.mjs",
        "usage": "node agent-skills/drama-gen/scripts/generate-video-groups.mjs --project-root <project> --episode <n> --groups <list-or-range> --attempt <R> --model <exact-current-catalog-key> [--canvas-group-generation] [--confirm-unsupported-video-references] --wait",
        "purpose": "Submit selected EP/GROUP video tasks from the visible video-prompt file. Require a task-scoped exact catalog key and enforce grouping compatibility. Every minimax-h3-* model requires a MiniMax H3 no-video-reference grouping; the family may share groupings produced with that strategy but cannot use ordinary grouping. Every MiniMax H3 model accepts image and audio references but no video references and repairs audio/speaker overflow only by regrouping; only minimax-h3-2k-cheap caps concurrency at 10. sd2.5-720p and sd2.5-720p-cheap each require an exact same-model grouping; remaining non-H3 15-second models are mutually compatible. Canvas GROUP generation with any minimax-h3-* model warns and confirms on video references, then omits videos while keeping image and audio references. Other Cheap models keep their registry-declared references as direct URLs and do not use client allowlisting. Enforce delivery ratio and media limits, wait for terminal results/local files, verify dimensions, and record task/artifact state.",
        "policy": "required-for-group-video-submission",
        "forbid": [
          "Do not call mirevak-core/scripts/cli/video-generate.js directly for short-drama EP/GROUP videos.",
          "Do not import mirevak-core/scripts/services/image-to-video-service.js from ad-hoc scripts for short-drama EP/GROUP videos.",
          "Do not write temporary generateVideo() submitters as a fallback.",
          "Do not omit --model or derive it from projectConfig.videoModel, a previous task, or string matching inside the wrapper; the Agent must understand the current request against the current catalog and pass an exact key.",
          "Do not submit when the delivery aspect ratio is missing, and do not auto-resubmit a paid task after an output-dimension mismatch."
        ]
      },
      {
        "id": "generate-supplement-shot",
        "path": "drama-gen/scripts/generate-supplement-shot.mjs",
        "usage": "internal: project_start_supplement_task and project_wait_supplement_task only",
        "purpose": "Submit one confirmed EP-canvas supplement task, persist taskNo/status, wait by taskNo, and save only the canonical supplement MP4 plus sidecar JSON.",
        "policy": "registered-project-task-wrapper; never-trigger-through-synthetic-chat"
      },
      {
        "id": "assemble-episode",
        "path": "drama-gen/scripts/assemble-episode.mjs",
        "usage": "node agent-skills/drama-gen/scripts/assemble-episode.mjs --project-root <project> --episode <n> [--ordered-clips-file <json>] [--project-code <code>] [--burn-subtitles [--resume|--force]] [--keep-without-subtitles] [--no-subtitles] [--dry-run] [--force]",
        "purpose": "Authoritative short-drama final-assembly wrapper. Require every GROUP exactly once in grouping order; episodes with supplement shots require an explicit ordered clip list. Normalize all clips to continuous-timeline H.264/yuv420p/24fps and AAC/48kHz/stereo, validate complete decoding and sampled frames, then atomically publish only the verified candidate. Ordinary assembly publishes no subtitles; explicit --burn-subtitles reuses the verified raw concat and publishes the subtitle version while preserving the no-subtitle source.",
        "policy": "required-for-all-episode-assembly; prohibit-direct-ffmpeg-and-ad-hoc-concat"
      }
    ]
  },
  "agentContextOmits": [
    "drama-canvas-action",
    "save-artifact",
    "generate-supplement-shot",
    "assemble-episode"
  ],
  "agentContextChanges": {
    "bind-narrator-voice": {
      "usage": "node agent-skills/drama-gen/scripts/bind-narrator-voice.mjs --project-root <project> --audio <wav-or-mp3>",
      "purpose": "Validate and bind an uploaded WAV or MP3 as the voice-only narrator reference.",
      "policy": "commentary-mode-only;no-narrator-images"
    },
    "generate-storyboard-groups": {
      "purpose": "Confirm the exact target video model first and call this wrapper without --payload-file. Use only its returned model-selected prompt, candidatePath, candidateRequestId, and rerunUsage to create and apply one temporary pure grouping JSON candidate per episode. Exact sd2.5-720p and sd2.5-720p-cheap return the 30-second policy and 4-30 second boundary. The wrapper validates and writes grouping files, model plus candidate-request hash trace state, confirmation state, and internal mirrors; it never exposes or persists a grouping prompt filename, generates the candidate remotely, submits a text task, or uses a taskCode."
    },
    "analyze-character-voice-plan": {
      "purpose": "Explain cross-GROUP voice consistency, reuse verified existing voice audio and prior no-fixed-voice choices, and persist selections only for pending speaking characters while retaining legacy reference-video selections."
    },
    "generate-character-voices": {
      "purpose": "Generate about four seconds of voice audio for confirmed generatedAudioCharacters with durable taskNo recovery and character_voice_mapping.json updates."
    },
    "generate-video-groups": {
      "purpose": "Submit selected EP/GROUP video tasks from the visible video-prompt file. Require a task-scoped exact model key confirmed from the current Mirevak Core catalog; projectConfig.videoModel and previous-task choices are not authorization. Every minimax-h3-* submission requires a MiniMax H3 no-video-reference grouping; the family may share groupings produced with that strategy but cannot use ordinary grouping. Every MiniMax H3 model accepts image and audio references but no video reference; audio/speaker overflow must regroup without any role-video substitution. Only minimax-h3-2k-cheap caps concurrency at 10. sd2.5-720p and sd2.5-720p-cheap also each require an exact same-model grouping; remaining non-H3 15-second models are mutually grouping-compatible. Canvas GROUP generation with any minimax-h3-* model uses --canvas-group-generation, warns on video references, and after confirmation omits videos while keeping image and audio references. Derive every other model's reference handling from registry capabilities; Cheap direct-URL models do not use client allowlisting. Enforce the delivery ratio and media limits, wait for terminal results and local files, verify dimensions, and record task/artifact state."
    }
  }
})contract";
  // The view points into static storage, so it stays valid for the whole run and nothing is
  // copied. No parsing happens here; a mistake in the JSON shows only when the contract is first
  // asked for.
  return kText;
}

}  // namespace mirevak::contracts
