// The redraw workflow's script contract as one fixed JSON document. It is
// standing instruction to the agent (policies and the registry of wrapper
// scripts); nothing in the application interprets it, so it is kept as the
// exact text and parsed on first use.

#include "contracts/redraw_script_contract.h"

namespace mirevak::contracts {

// The returned view points into a string literal, so it owns nothing and stays valid for the whole
// run; callers may keep it without copying. Each call gives the same characters, and no parsing
// happens here: a slip in the JSON compiles and only shows up when redraw_script_contract() first
// hands the text to the parser. The "id" value at the top of the text repeats
// kRedrawScriptContractId from the header. Nothing here ties the two together, so a version change
// has to be made in both places.
std::string_view redraw_script_contract_text() {
  // In this raw literal only a closing parenthesis followed by the delimiter word and a quote ends
  // the text, so plain quotes and parentheses such as "video(s)" need no C++ escaping. JSON
  // escaping still applies: the doubled backslash in 'redraw\\scripts' reaches the parser as two
  // characters and becomes one. Line breaks and indentation are part of the exact text, which
  // starts at the brace with no newline before it. Some values must agree by hand: each key in
  // "resolutions" matches an entry of "allowedAspectRatios", and its name joins width and height,
  // as 1112 by 834 (278 times 4 and 3) gives "1112_834".
  static constexpr std::string_view kText = R"contract({
  "id": "redraw-script-contract/v29",
  "workflowSkillPath": "redraw/SKILL.md",
  "userFacingDryRunLabel": "流程测试",
  "sourceAnalysisPolicy": {
    "parallelPrerequisitePhases": [
      "asr",
      "video"
    ],
    "downstreamPhase": "source-shot",
    "concurrencyLimitPerPhase": 10,
    "sourceShotRequires": [
      "same-episode ASR JSON",
      "same-episode video-analysis JSON"
    ],
    "requiredStyleConfirmation": {
      "stylePromptField": "redraw_style_prompt",
      "confirmationField": "redraw_style_prompt_confirmation",
      "confirmed": true,
      "allowedSources": [
        "user",
        "delegated_policy",
        "delivery_spec"
      ],
      "deliverySpecFingerprintMustMatchCurrent": true,
      "promptMustMatchCurrent": true,
      "appliesTo": [
        "analyze",
        "retry",
        "asr",
        "video",
        "source-shot",
        "extract-assets"
      ]
    }
  },
  "generationProgressPolicy": {
    "statuses": [
      "running",
      "success",
      "partial_failed",
      "failed"
    ],
    "persistAfterEachSubtask": true,
    "reportSuccessfulArtifactsOnFailure": true,
    "hideInternalTaskIdentifiers": true
  },
  "jsonRecoveryPolicy": {
    "autoRepair": [
      "redundant_closing_brace",
      "redundant_closing_bracket",
      "missing_closing_brace",
      "missing_closing_bracket",
      "missing_comma",
      "trailing_or_redundant_comma"
    ],
    "requireUnchangedContentTokens": true,
    "missingFieldsAction": "stop_and_request_user_regeneration",
    "automaticPaidRetry": false
  },
  "targetStoryboardPolicy": {
    "defaultEpisodeSelection": "all-source-storyboards",
    "episodeInputIsolation": true,
    "sourceComparisonPolicy": {
      "automaticAfterGeneration": true,
      "standaloneAction": "self-check-source",
      "execution": "recoverable-remote-text-task",
      "taskCode": "eight_analyse_cn",
      "episodeConcurrencyLimit": 50,
      "resumeWithSavedTaskNo": true,
      "reuseSuccessfulTaskWhenInputUnchanged": true,
      "newTaskWhenEffectiveInputChanges": true,
      "automaticPaidRetry": false,
      "legacyPayloadFileMode": "upgrade-recovery-only",
      "userMessageMustNotRepeat": [
        "eight-item prompt",
        "JSON schema",
        "output-field instructions",
        "output examples"
      ],
      "sourceOfTruth": "same-episode source storyboard",
      "requiredForEveryEpisode": true,
      "runsAfterTargetSubtitlePlacementWhenApplicable": true,
      "requiredCheckItems": [
        "台词保留",
        "剧情",
        "角色出场",
        "场景",
        "道具",
        "连续性",
        "重复与连贯性",
        "运镜"
      ],
      "reportTableColumns": [
        "EP",
        "检查项",
        "原片分镜表现",
        "目标分镜表现",
        "对比结论",
        "具体修改或用户决定"
      ],
      "modifiedItemRequires": [
        "target scene",
        "before",
        "after",
        "reason"
      ],
      "duplicationComparison": [
        "target dialogue",
        "target plot/action beat",
        "target visual/shot task",
        "overall narrative coherence"
      ],
      "duplicationComparisonRequiredInFirstReport": true,
      "intentionalRepetitionRequiresSourceNarrativeEvidence": true,
      "cameraField": "video_description",
      "cameraComparison": [
        "shot size",
        "camera angle",
        "composition",
        "camera movement method",
        "narrative function"
      ],
      "cameraComparisonRequiredInFirstReport": true,
      "cameraComparisonRequiresSourceAndTargetTechniques": true,
      "cameraDurationComparison": false,
      "candidateMayModifyDuration": false,
      "candidateFilePattern": "pathRules.sourceCheckedStoryboardPattern",
      "candidateIsCanonical": false,
      "candidateMustPreserveTargetSubtitleText": true,
      "speakerVisibilityMismatchIsError": false,
      "ignoreSourceVoiceoverStatus": true,
      "stripSourceVoiceoverStatusBeforeModel": true,
      "voiceTypeReadOnlyDuringSourceCheck": true,
      "forbiddenVoiceoverAnnotations": [
        "VO",
        "V.O.",
        "OS",
        "画外音",
        "微混响"
      ],
      "reportVersion": 7,
      "adoptAction": "adopt-self-check",
      "rejectAction": "reject-self-check",
      "blockDownstreamWhilePending": true,
      "confirmationCheckpoint": "storyboard_review",
      "manualBehavior": "require-explicit-user-decision",
      "delegatedBehavior": "auto-adopt-validated-candidate-and-continue"
    },
    "dialogueIntegrityPolicy": {
      "requiredForEveryEpisode": true,
      "evidencePriority": [
        "deduplicated ASR",
        "source storyboard dialogue and speaker",
        "target storyboard voice_content"
      ],
      "crossLanguageComparison": "narrative-order-and-semantic-meaning",
      "visualTaskDialogueTaskMismatchRequiresVoiceoverLabel": false,
      "speakerVisibilityMismatchIsError": false,
      "voiceoverStatusMustBeIgnored": true,
      "forbiddenVoiceoverAnnotations": [
        "VO",
        "V.O.",
        "OS",
        "画外音",
        "微混响"
      ],
      "missingAsrAction": "block-confirmation"
    },
    "durationDifferenceReference": {
      "relative": 0.2
    },
    "durationMismatchAction": "warn_only",
    "durationComparisonTable": {
      "columns": [
        "EP",
        "原片时长",
        "目标分镜时长",
        "差值（目标-原片）",
        "偏差"
      ],
      "displayMode": "objective-differences-only",
      "conclusionColumn": false,
      "statusColumns": false,
      "differenceAloneBlocks": false,
      "confirmationCheckpoint": "storyboard_review",
      "manualBehavior": "ask-once-for-overall-confirmation",
      "delegatedBehavior": "validate-audit-and-continue-without-question"
    },
    "targetSubtitlePolicy": {
      "directory": "paths.targetSubtitles",
      "filePattern": "pathRules.targetSubtitlePattern",
      "episodeMustBeUserConfirmed": true,
      "checkRegardlessOfDurationTolerance": true,
      "subtitleCueBoundaryIsSentenceBoundary": false,
      "sentenceAndSpeakerEvidence": [
        "source storyboard dialogue",
        "source storyboard speaker",
        "source shot character/action context"
      ],
      "placementOrder": [
        "reconstruct complete sentences",
        "identify each speaker",
        "assign exact subtitle words to target storyboard voice_content"
      ],
      "placementBeforeFinalSourceComparison": true,
      "applicationReceiptColumns": [
        "EP",
        "subtitle range",
        "target scene",
        "speaker",
        "written dialogue",
        "source evidence",
        "result"
      ],
      "applicationSuccessSummary": [
        "100% exact text",
        "0 missing",
        "0 added",
        "0 duplicated"
      ],
      "ambiguousPlacementAction": "stop-and-report",
      "blockWhenSourceDialogueMissing": true,
      "requireExactStoryboardDialogueBeforeConfirmation": true,
      "requireSpeakerReviewBeforeConfirmation": true,
      "userConfirmationText": "OK"
    }
  },
  "videoResolutionPolicy": {
    "requiredBeforeSourceImport": true,
    "confirmationAction": "workflow delivery-spec-set",
    "combinedWith": [
      "video_model",
      "target_style_direction"
    ],
    "allowedAspectRatios": [
      "16:9",
      "9:16",
      "3:4",
      "4:3"
    ],
    "resolutions": {
      "16:9": {
        "width": 1280,
        "height": 720,
        "description": "横屏16:9",
        "name": "1280_720"
      },
      "9:16": {
        "width": 720,
        "height": 1280,
        "description": "竖屏9:16",
        "name": "720_1280"
      },
      "4:3": {
        "width": 1112,
        "height": 834,
        "description": "横屏4:3",
        "name": "1112_834"
      },
      "3:4": {
        "width": 834,
        "height": 1112,
        "description": "竖屏3:4",
        "name": "834_1112"
      }
    }
  },
  "videoModelPolicy": {
    "modelField": "video_model",
    "confirmationField": "video_model_confirmation",
    "priceUnitField": "price_unit",
    "requiredPriceUnit": "per_second",
    "listAction": "source video-models",
    "setAction": "workflow delivery-spec-set",
    "legacySetAction": "source video-model-set",
    "recommendedModel": "sd2.0-720p",
    "recommendationRequiresUserChoice": true,
    "requiredBefore": [
      "style-generate",
      "analyze",
      "retry",
      "asr",
      "video",
      "source-shot",
      "extract-assets"
    ],
    "lookupCurrentCatalogOnSupportedModelsQuestion": true,
    "invalidateConfirmationWhenCatalogOrCreditsChange": true,
    "paidVideoActionsUseConfirmedProjectModel": false,
    "productionVideoActionsUseConfirmedProjectModel": true,
    "projectModelActions": [
      "main-group-video"
    ],
    "groupingModelRecord": {
      "field": "videoModel",
      "legacyValue": "非 minimax-h3-2k-cheap",
      "cheapModelRequiresExactMatchOnSubmit": true,
      "otherModelsAreInterchangeable": true,
      "forbidPromptFilenamePersistence": true
    },
    "minimaxH3Cheap": {
      "model": "minimax-h3-2k-cheap",
      "maxConcurrency": 2,
      "supportsVideoReferences": false,
      "maxDistinctNarratorInstructionsPerGroup": 3,
      "ignoreNarratorInstruction": "无",
      "audioOverflowRepair": [
        "move-contiguous-boundaries",
        "split-contiguous-groups"
      ]
    },
    "supplementVideo": {
      "modelSource": "task-selected-current-catalog-model",
      "readsProjectModel": false,
      "requiresProjectModelMatch": false,
      "updatesProjectModel": false,
      "confirmation": "generate-click-duration-quote",
      "cheapReferencePolicy": "confirm-video-warning-then-submit-images-only"
    },
    "characterReferenceVideo": {
      "model": "sd2.0-fast-720p",
      "taskCode": "sd_reference_fast_transcode_role_id",
      "readsProjectModel": false,
      "updatesProjectModel": false
    },
    "paidVideoActionsRequireEstimatedCreditsBeforeSubmit": true
  },
  "fallbackPolicy": "Use only the registered redraw MJS wrappers listed in scripts; never use node -e snippets, PowerShell loops, temporary scripts, taskCode payloads, hand-written concat lists, direct ffmpeg commands or ad-hoc lower-level submitters. If a required wrapper is unavailable, fails internally or rejects a supplied candidate during validation, stop and report the blocker. A source-analysis result with status needs_agent_merge is neither a wrapper failure nor a user blocker: in the same turn follow nextAction, read every video/ASR promptPath, write the pure-JSON candidates at candidatePayloadPath, run every merge-apply command, repair locally rejected candidates without resubmitting paid recognition, and continue with source-shot once both canonical results are published; while needs_agent_merge is pending, do not tell the user that integration was interrupted and do not ask for a retry. Status needs_agent_dialogue_correction is not a wrapper failure: read its promptPath, write a temporary full-JSON candidate in which only existing string dialogue values are corrected, and rerun dialogue-correction-apply with --payload-file. A generate-storyboard-groups result with status needs_agent_grouping_candidate or actionRequired is not a wrapper failure: first run the wrapper without --payload-file, then use only the returned model-selected prompt, candidatePath, candidateRequestId and rerunUsage, never a grouping TXT taken from memory or from a manifest fallback. Exactly the models sd2.5-720p and sd2.5-720p-cheap use the 30-second policy and the 4-30 second boundary. Preserve partial successes, and never resubmit a paid task automatically because of missing JSON fields.",
  "scripts": [
    {
      "id": "prepare-redraw-workflow",
      "path": "redraw/scripts/prepare-redraw-workflow.mjs",
      "usage": "PowerShell: $script = Join-Path $env:MIREVAK_AGENT_SKILLS_DIR 'redraw\\scripts\\prepare-redraw-workflow.mjs'; node $script <policy-set|policy-status|checkpoint-status|delivery-spec-set> --project-root <project> [--mode fast|guided|custom --episodes <list> --manual-checkpoints <list> --asset-image-strategy generate|user_upload|mixed --voice-strategy auto|generate_reference|user_upload|unbound|mixed --max-total-credits <n> --confirm] [--checkpoint <id> --estimated-credits <n> --total-estimated-credits <n>] [--aspect-ratio <ratio> --model <key> --catalog-fingerprint <fingerprint> --target-description <text> --confirm]",
      "purpose": "Stores and reports the project-level redraw execution policy, resolves stable checkpoints, enforces delegated approval and budget limits, and atomically saves the user's one-time combined confirmation of aspect ratio, video model and target style direction.",
      "policy": "required-for-redraw-execution-mode"
    },
    {
      "id": "prepare-redraw-source",
      "path": "redraw/scripts/prepare-redraw-source.mjs",
      "usage": "PowerShell: $script = Join-Path $env:MIREVAK_AGENT_SKILLS_DIR 'redraw\\scripts\\prepare-redraw-source.mjs'; node $script <import|video-models|video-model-set|style-generate|style-set|analyze|retry|merge-prepare|merge-apply|dialogue-correction-prepare|dialogue-correction-apply|extract-assets|list|status|cancel> --project-root <project> [--file <source.mp4>] [--episode <EPXX>] [--artifact video|asr] [--payload-file <candidate.json>] [--model <key> --catalog-fingerprint <fingerprint>] [--kind asr|video|source-shot] [--dry-run] [--confirm]",
      "purpose": "The authoritative source-stage wrapper. New execution-policy projects first confirm aspect ratio, video model and target style direction together with \"workflow delivery-spec-set\"; source import reuses that ratio and style generation inherits that confirmation without asking again; \"video-model-set\" and \"style-set\" remain only for legacy projects. \"analyze\" selects the registered batch runner. A \"needs_agent_merge\" result is a same-turn local handoff: the agent creates and applies both video and ASR candidates, then runs \"--file\" with \"--kind source-shot\" for the ready EP. Every newly written source-shot then gets a local dialogue-only correction candidate, applied through the registered strict validator.",
      "policy": "required-for-redraw-source-stage"
    },
    {
      "id": "batch-redraw-source-tasks",
      "path": "redraw/scripts/batch-redraw-source-tasks.mjs",
      "usage": "internal: prepare-redraw-source.mjs analyze --project-root <project> [--file <source.mp4>] [--kind asr|video|source-shot]",
      "purpose": "Runs the ASR and video-analysis prerequisite batches in parallel, each with a fixed cap of 10. Multi-part EPs return a structured \"needs_agent_merge\" \"nextAction\" for the agent; source-shot follows only after both local canonical candidates are applied and published. Newly written source-shots return \"needs_agent_dialogue_correction\" until their local candidate is strictly applied.",
      "policy": "internal-batch-called-by-prepare-redraw-source"
    },
    {
      "id": "merge-redraw-source-analysis",
      "path": "redraw/scripts/merge-redraw-source-analysis.mjs",
      "usage": "internal: prepare-redraw-source.mjs merge-prepare|merge-apply --project-root <project> --episode <EPXX> [--artifact video|asr] [--payload-file <candidate.json>] [--confirm]",
      "purpose": "Prepares the two local video/ASR semantic-merge requests and strictly applies the agent's JSON candidates. \"needs_agent_merge\" is a same-turn handoff: it calls no remote task and is never shown to the user as a blocker.",
      "policy": "internal-called-by-prepare-redraw-source"
    },
    {
      "id": "transcribe-redraw-audio",
      "path": "redraw/scripts/transcribe-redraw-audio.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/transcribe-redraw-audio.mjs --project-root <project> --file <source.mp4> --episode <n> --confirm",
      "purpose": "Extracts a mono 16k WAV with FFmpeg, uploads it and runs the registered ASR task.",
      "policy": "registered-single-task"
    },
    {
      "id": "analyze-redraw-video",
      "path": "redraw/scripts/analyze-redraw-video.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/analyze-redraw-video.mjs --project-root <project> --file <source.mp4> --episode <n> --confirm",
      "purpose": "Runs the registered video-analysis task for one episode.",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-source-shots",
      "path": "redraw/scripts/generate-redraw-source-shots.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/generate-redraw-source-shots.mjs --project-root <project> --episode <n> --confirm",
      "purpose": "Builds the same-episode ASR/video prompt, runs source-shot and prepares the required local dialogue-correction request.",
      "policy": "registered-single-task"
    },
    {
      "id": "correct-redraw-source-dialogue",
      "path": "redraw/scripts/correct-redraw-source-dialogue.mjs",
      "usage": "internal: prepare-redraw-source.mjs dialogue-correction-prepare|dialogue-correction-apply --project-root <project> --episode <EPXX> [--payload-file <candidate.json>] [--confirm]",
      "purpose": "Builds the local source-storyboard dialogue-correction prompt and applies a full JSON candidate only when every non-dialogue field is unchanged.",
      "policy": "internal-called-by-prepare-redraw-source"
    },
    {
      "id": "generate-redraw-style-prompt",
      "path": "redraw/scripts/generate-redraw-style-prompt.mjs",
      "usage": "internal: prepare-redraw-source.mjs style-generate --project-root <project> --target-description <text> --confirm [--force]",
      "purpose": "After the project video model is confirmed, generates and stores exactly one redraw style prompt, resolving the member's current region internally. Normal continuation resumes the saved remote task; explicit regeneration must pass \"--force\".",
      "policy": "internal-called-by-prepare-redraw-source"
    },
    {
      "id": "extract-redraw-source-characters",
      "path": "redraw/scripts/extract-redraw-source-characters.mjs",
      "usage": "registered single task",
      "purpose": "Extracts the source characters.",
      "policy": "registered-single-task"
    },
    {
      "id": "extract-redraw-source-scenes",
      "path": "redraw/scripts/extract-redraw-source-scenes.mjs",
      "usage": "registered single task",
      "purpose": "Extracts the source scenes.",
      "policy": "registered-single-task"
    },
    {
      "id": "extract-redraw-source-props",
      "path": "redraw/scripts/extract-redraw-source-props.mjs",
      "usage": "registered single task",
      "purpose": "Extracts the source props.",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-target-characters",
      "path": "redraw/scripts/generate-redraw-target-characters.mjs",
      "usage": "registered single task",
      "purpose": "Generates the target characters.",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-target-scenes",
      "path": "redraw/scripts/generate-redraw-target-scenes.mjs",
      "usage": "registered single task",
      "purpose": "Generates the target scenes.",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-target-props",
      "path": "redraw/scripts/generate-redraw-target-props.mjs",
      "usage": "registered single task",
      "purpose": "Generates the target props.",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-target-storyboard",
      "path": "redraw/scripts/generate-redraw-target-storyboard.mjs",
      "usage": "registered single task [--force for explicit regeneration]",
      "purpose": "Generates one target storyboard task before the same-episode source comparison check. Normal continuation resumes the saved remote task; explicit regeneration must pass \"--force\".",
      "policy": "registered-single-task"
    },
    {
      "id": "generate-redraw-wardrobe",
      "path": "redraw/scripts/generate-redraw-wardrobe.mjs",
      "usage": "registered single task",
      "purpose": "Generates the wardrobe definitions.",
      "policy": "registered-single-task"
    },
    {
      "id": "prepare-redraw-target-assets",
      "path": "redraw/scripts/prepare-redraw-target-assets.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/prepare-redraw-target-assets.mjs <action> --project-root <project> [--dry-run] [--confirm | --delegated-policy-id <policy-id>]",
      "purpose": "Runs the target-asset definition, image, confirmation, turnaround and reference-video actions; manual checkpoints wait for the user, delegated checkpoints validate, audit and continue without asking.",
      "policy": "required-for-redraw-target-assets-stage"
    },
    {
      "id": "build-character-main-image-prompts",
      "path": "redraw/scripts/build-character-main-image-prompts.mjs",
      "usage": "internal module imported by redraw asset prompt builders",
      "purpose": "Builds complete character main-image prompts from the target character definitions (a module, not a command).",
      "policy": "registered-internal-library-not-cli"
    },
    {
      "id": "build-asset-image-prompts",
      "path": "redraw/scripts/build-asset-image-prompts.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/build-asset-image-prompts.mjs --project-root <project> --asset-type <type> [--name <asset>]",
      "purpose": "Builds deterministic character, scene, prop, turnaround and wardrobe image prompts.",
      "policy": "registered-internal-asset-tool"
    },
    {
      "id": "batch-generate-asset-images",
      "path": "redraw/scripts/batch-generate-asset-images.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/batch-generate-asset-images.mjs --project-root <project> --asset-type <type> [--missing-only] [--concurrency 30]",
      "purpose": "Plans and runs asset-image batches through the registered single-image generator.",
      "policy": "registered-internal-asset-tool"
    },
    {
      "id": "generate-asset-image",
      "path": "redraw/scripts/generate-asset-image.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/generate-asset-image.mjs --project-root <project> --prompt <prompt> --output-path <path> [--model <model> --confirmed-model]",
      "purpose": "Submits one asset-image task with an explicit model and fixed asset geometry.",
      "policy": "registered-internal-asset-tool"
    },
    {
      "id": "continue-character-production-assets",
      "path": "redraw/scripts/continue-character-production-assets.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/continue-character-production-assets.mjs --project-root <project> --asset-root <manifest.paths.targetAssets> [--confirm-all-existing-main-images|--confirm <characters>|--delegated-policy-id <policy-id>]",
      "purpose": "Continues validated character main images into turnarounds and builds the character voice plan; stops only for manual checkpoints or hard blockers and continues delegated checkpoints through the formal policy audit.",
      "policy": "registered-internal-asset-tool"
    },
    {
      "id": "analyze-character-voice-plan",
      "path": "redraw/scripts/analyze-character-voice-plan.mjs",
      "usage": "internal: prepare-redraw-target-assets.mjs voice-plan [--confirm | --delegated-policy-id <policy-id>]",
      "purpose": "Reports role importance and reference-capacity risks. New confirmations store each ordinary role as generated voice audio, uploaded audio or explicitly no fixed voice; legacy reference-video selections stay readable and executable.",
      "policy": "required-redraw-character-voice-confirmation-gate"
    },
    {
      "id": "generate-character-voices",
      "path": "redraw/scripts/generate-character-voices.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/generate-character-voices.mjs --project-root <project> [--character <name>] [--dry-run] [--force]",
      "purpose": "Generates about four seconds of voice audio only for the \"generatedAudioCharacters\" of the current confirmed plan, stores \"taskNo\" for recovery and updates \"character_voice_mapping.json\", giving \"voice_source\" the value \"音色文件\".",
      "policy": "required-for-new-generated-character-voice-audio"
    },
    {
      "id": "generate-character-reference-videos",
      "path": "redraw/scripts/generate-character-reference-videos.mjs",
      "usage": "internal: prepare-redraw-target-assets.mjs generate-reference-video(s) with a matching character voice confirmation id and [--confirm | --delegated-policy-id <policy-id>]",
      "purpose": "Generates explicitly approved character reference videos with the fixed \"sd2.0-fast-720p\" role-reference task and a scope-bound credit quote, without reading or changing the project video model; delegated approvals must match the current policy and budget audit.",
      "policy": "registered-redraw-adapter"
    },
    {
      "id": "synthesize-character-voice-reference-video",
      "path": "redraw/scripts/synthesize-character-voice-reference-video.mjs",
      "usage": "internal: prepare-redraw-target-assets.mjs synthesize-voice-video",
      "purpose": "Combines a character image and an uploaded voice file locally into a zero-credit reference video.",
      "policy": "registered-local-redraw-voice-tool"
    },
    {
      "id": "repair-json-artifact",
      "path": "redraw/scripts/repair-json-artifact.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/repair-json-artifact.mjs --project-root <project> (--trace <path>|--input-file <path>) [--output-path <path>] [--apply-safe]",
      "purpose": "Inspects and safely repairs model JSON through the redraw-owned artifact contracts before anything is written to the project.",
      "policy": "required-redraw-model-json-recovery-gate"
    },
    {
      "id": "validate-prompt-json-contracts",
      "path": "redraw/scripts/validate-prompt-json-contracts.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/validate-prompt-json-contracts.mjs --project-root <project> [--asset-root <manifest.paths.targetAssets>] [--require-prompt-trace]",
      "purpose": "Validates the target asset, wardrobe, grouping and video-prompt JSON contracts.",
      "policy": "registered-internal-validation-tool"
    },
    {
      "id": "write-prompt-owned-json",
      "path": "redraw/scripts/write-prompt-owned-json.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/write-prompt-owned-json.mjs --project-root <project> --output-path <path> --prompt-file <path> --payload-file <json>",
      "purpose": "Writes prompt-owned JSON together with its prompt trace.",
      "policy": "registered-internal-json-writer"
    },
    {
      "id": "prepare-redraw-target-storyboards",
      "path": "redraw/scripts/prepare-redraw-target-storyboards.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/prepare-redraw-target-storyboards.mjs <action> --project-root <project> [--file <target.srt> --episode <n>|--episodes <list>] [--dry-run] [--confirm]",
      "purpose": "Imports user-confirmed per-episode target subtitles; generates isolated pending target storyboards; after the subtitle gate submits the dedicated same-episode source comparison task with a 50-EP limit; validates, adopts or rejects candidates and publishes; then runs the missing-asset, wardrobe, duration, dialogue and subtitle audits without starting downstream production by itself.",
      "policy": "required-for-redraw-target-storyboard-stage"
    },
    {
      "id": "process-new-assets",
      "path": "redraw/scripts/process-new-assets.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/process-new-assets.mjs --project-root <project> --asset-root <manifest.paths.targetAssets> --storyboard-root <manifest.paths.targetStoryboards> --design [--kind <kind>] [--name <asset>]",
      "purpose": "Discovers and designs the target assets that target storyboards newly reference.",
      "policy": "registered-internal-storyboard-tool"
    },
    {
      "id": "merge-target-assets",
      "path": "redraw/scripts/merge-target-assets.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/merge-target-assets.mjs --project-root <project> --action merge|delete --kind character|scene|prop (--source <removed> --target <retained> [--confirm-video-impact] | --name <removed> --delete-only) --confirm",
      "purpose": "Merges a duplicate target asset into a retained asset while updating storyboard and wardrobe references, or deletes one only after the user explicitly declines replacement.",
      "policy": "registered-internal-target-asset-mutation-tool"
    },
    {
      "id": "redraw",
      "path": "redraw/scripts/redraw.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/redraw.mjs <workflow|source|assets|storyboard> <action> --project-root <project> [--dry-run] [--confirm] [--delegated-policy-id <id>]",
      "purpose": "The compatibility dispatcher, used internally by the three stage wrappers.",
      "policy": "compatibility-only"
    },
    {
      "id": "redraw-canvas-action",
      "path": "redraw/scripts/redraw-canvas-action.mjs",
      "usage": "node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/redraw-canvas-action.mjs --project-root <project> (--action replace-character-image|replace-character-turnaround|replace-asset-image --target-name <asset> --selected-path <user-attachment> [--asset-kind scenes|props] [--current-asset-path <canonical-path>] | --action import-asset-folder --asset-kind character-main|character-turnaround|scenes|props --selected-path <user-attachment-folder> | --input-json <canvas-action.json>)",
      "purpose": "Applies canvas state mutations through one atomic wrapper: keeps the target-asset replacement and import behaviour and also saves independent Group-storyboard reference connections, storyboard-to-video connection state and storyboard prompts without overwriting the ordinary Group-video asset references.",
      "policy": "required-for-redraw-canvas-state-mutations"
    },
    {
      "id": "redraw-paths",
      "path": "redraw/scripts/redraw-paths.mjs",
      "usage": "internal module imported by redraw workflow scripts",
      "purpose": "Provides the canonical project paths and the episode discovery functions (a module, not a command).",
      "policy": "registered-internal-library-not-cli"
    },
    {
      "id": "save-artifact",
      "path": "mirevak-core/scripts/cli/save-artifact.js",
      "usage": "node $MIREVAK_CORE_DIR/scripts/cli/save-artifact.js --project-root <project> --output-path <path rendered from manifest.pathRules> (--content-file <json> --base-sha256 <hash> | --move-shots <ids> --from-group <group> --to-group <group>) [--confirm-video-impact]",
      "purpose": "Applies explicit user-requested edits to an existing canonical target storyboard, a complete target asset definition or a video grouping through the shared artifact schema, concurrency guard, backup, trace and downstream invalidation gate, without rerunning generation.",
      "policy": "required-for-manual-canonical-storyboard-target-asset-definition-or-grouping-edits"
    },
    {
      "id": "generate-storyboard-groups",
      "path": "redraw/scripts/generate-storyboard-groups.mjs",
      "usage": "prepare: node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/generate-storyboard-groups.mjs --project-root <project> --episode <n>; apply: execute the returned rerunUsage after writing the candidate only to candidatePath",
      "purpose": "Requires the confirmed project video model and is called without \"--payload-file\"; the agent uses only the returned model-selected prompt, \"candidatePath\", \"candidateRequestId\" and \"rerunUsage\" to create and apply one temporary pure grouping JSON candidate per episode. Exactly \"sd2.5-720p\" and \"sd2.5-720p-cheap\" return the 30-second policy and the 4-30 second boundary. The wrapper validates and writes the visible grouping plan plus model and candidate-request hash traces; it never stores a grouping prompt file name, generates the candidate remotely, submits a text task or uses a \"taskCode\".",
      "policy": "required-for-storyboard-grouping"
    },
    {
      "id": "build-video-group-prompts",
      "path": "redraw/scripts/build-video-group-prompts.mjs",
      "usage": "node agent-skills/redraw/scripts/build-video-group-prompts.mjs --project-root <project> (--episode <n> | --all-existing)",
      "purpose": "Builds per-group video prompts from the confirmed grouping plan, the target storyboard and the target assets.",
      "policy": "required-before-group-video-generation"
    },
    {
      "id": "generate-group-storyboard",
      "path": "redraw/scripts/generate-group-storyboard.mjs",
      "usage": "node agent-skills/redraw/scripts/generate-group-storyboard.mjs --project-root <project> --episode <n> --group <GROUP> [--model <image-model>] [--force] [--dry-run | --confirmation-id <quote-id>]",
      "purpose": "Generates one paid image task containing every shot of one Group. Without saved storyboard connections, references come only from the assets that the Group's target-storyboard shots actually use, wardrobe matched by shot range; saved user connections are used exactly, and missing required shot assets block before submission. Stores \"taskNo\" and recovers the same remote task without automatic paid resubmission.",
      "policy": "required-for-group-storyboard-generation"
    },
    {
      "id": "generate-video-groups",
      "path": "redraw/scripts/generate-video-groups.mjs",
      "usage": "node agent-skills/redraw/scripts/generate-video-groups.mjs --project-root <project> --episode <n> [--groups <list-or-range>] [--attempt <R>] [--aspect-ratio <ratio>] [--force] [--canvas-group-generation] [--confirm-unsupported-video-references] [--dry-run | --confirmation-id <quote-id> | --delegated-policy-id <policy-id>]",
      "purpose": "Reads the confirmed project video model and enforces grouping compatibility: every \"minimax-h3-*\" model requires a MiniMax H3 no-video-reference grouping (the family may share groupings made with that strategy but cannot use ordinary grouping); MiniMax H3 models accept image and audio references but no video references and repair audio/speaker overflow only by regrouping; only \"minimax-h3-2k-cheap\" caps concurrency at 10; \"sd2.5-720p\" and \"sd2.5-720p-cheap\" each require an exact same-model grouping; the remaining non-H3 15-second models are mutually compatible. Canvas GROUP generation with a \"minimax-h3-*\" model requires the current-model video-reference warning and confirmation, then omits videos and keeps image and audio references. Other Cheap models keep their registry-declared references as direct URLs without client allowlisting. The exact scope and estimated credits are quoted before paid submission; normal recovery reuses \"taskNo\", explicit regeneration passes \"--force\", archives the old clip and creates a new remote task.",
      "policy": "required-for-group-video-submission"
    },
    {
      "id": "generate-supplement-shot",
      "path": "redraw/scripts/generate-supplement-shot.mjs",
      "usage": "internal: project_start_supplement_task and project_wait_supplement_task only",
      "purpose": "Uses the exact current-catalog model chosen in the EP-canvas supplement dialog, without requiring or changing the confirmed project video model. With a \"minimax-h3-*\" model it keeps image and audio references and omits video references, and if a video reference exists it first requires the current model's unsupported-video-reference warning and the user's confirmation. Shows credits per second, duration and the estimated total before Generate, stores \"taskNo\" and status, waits by \"taskNo\" and saves only the canonical supplement MP4 plus a sidecar JSON.",
      "policy": "registered-project-task-wrapper; never-trigger-through-synthetic-chat"
    },
    {
      "id": "assemble-episode",
      "path": "redraw/scripts/assemble-episode.mjs",
      "usage": "node agent-skills/redraw/scripts/assemble-episode.mjs --project-root <project> --episode <n> [--groups GROUP01,GROUP02 or GROUP01-GROUP05] [--project-code <code>] [--no-subtitles] [--dry-run] [--force]",
      "purpose": "The authoritative wrapper for full-episode and partial-GROUP assembly: every clip is normalised to a continuous timeline with \"H.264/yuv420p/24fps\" video and \"AAC/48kHz/stereo\" audio before concatenation; the candidate must pass a complete decode and sampled-frame checks before atomic publication. Subtitles are generated and burned in by default; \"--no-subtitles\" only when the user explicitly asks for no subtitles.",
      "policy": "required-for-all-episode-assembly; prohibit-direct-ffmpeg-and-ad-hoc-concat"
    },
    {
      "id": "diagnose-redraw-task",
      "path": "redraw/scripts/diagnose-redraw-task.mjs",
      "usage": "internal failure-diagnostic child agent only: node $MIREVAK_AGENT_SKILLS_DIR/redraw/scripts/diagnose-redraw-task.mjs --project-root <project> --task-name <state-key> --task-no <internal-task-no>",
      "purpose": "Queries one failed remote task exactly once and records only its status, error summary, result URL summary and query time in the existing internal task state; it never creates, resumes, retries, cancels or downloads a task.",
      "policy": "registered-read-only-failure-diagnostic; internal-task-identifiers-must-not-be-shown-to-user"
    }
  ],
  "deliverySpecPolicy": {
    "confirmationField": "redraw_delivery_spec_confirmation",
    "confirmationAction": "workflow delivery-spec-set",
    "confirmedTogether": [
      "aspect_ratio",
      "video_model",
      "target_style_direction"
    ],
    "singleUserConfirmation": true,
    "generatedStylePromptInheritsConfirmation": true,
    "invalidateWhenAnyConfirmedValueChanges": true
  },
  "targetAssetImageSourcePolicy": {
    "afterDefinitionConfirmation": true,
    "confirmationCheckpoint": "asset_image_source",
    "manualBehavior": "ask-before-generation",
    "delegatedBehavior": "persist-configured-strategy-and-continue",
    "action": "assets image-source-choice",
    "choices": [
      "upload",
      "generate",
      "mixed"
    ],
    "recordPath": ".mirevak/redraw/target_asset_image_source_choice.json",
    "choiceActionStartsImageGeneration": false,
    "requiresAllDefinitionFiles": true,
    "gatedActions": [
      "assets generate-images",
      "assets ai-regenerate"
    ],
    "generationAllowedFor": [
      "generate",
      "mixed"
    ],
    "mixedGenerationRequiresExplicitTypeAndNames": true,
    "mixedGenerationPlanFields": [
      "generate-character-main-names",
      "generate-character-turnaround-names",
      "generate-scene-names",
      "generate-prop-names"
    ],
    "invalidateWhenDefinitionSettingsChange": true,
    "ignoreMediaPathWritebacks": true
  },
  "executionPolicyAuthority": {
    "source": "project_config.json.redraw_execution_policy",
    "resolver": "workflow checkpoint-status",
    "formalWrapperResultIsRequired": true,
    "precedence": [
      "checkpoint-status",
      "formal-wrapper-result",
      "static-manifest-description",
      "conversation-history"
    ],
    "manualBehavior": "show-required-evidence-and-wait",
    "delegatedBehavior": "validate-write-policy-audit-and-continue-without-question",
    "blockedBehavior": "stop-and-report-returned-blocker",
    "legacyStaticConfirmationFieldsMustNotOverridePolicy": true
  },
  "targetAssetAttachmentTypePolicy": {
    "completeTypes": [
      "character-main",
      "character-turnaround",
      "scenes",
      "props"
    ],
    "characterCategoryIsIncomplete": true,
    "characterSubtypeQuestion": "这是角色主图还是角色三视图？",
    "requiresExplicitUserTextForCurrentAttachment": true,
    "ambiguousAction": "ask-user-and-stop-before-import",
    "disallowedInferenceSources": [
      "image-content",
      "dimensions",
      "filename-or-suffix",
      "folder-name",
      "missing-asset-state"
    ]
  }
})contract";
  // Copies just the pointer and length. The length was fixed at compile time by scanning to the
  // first null character, so the text must not contain one, or everything after it would be
  // dropped from the view.
  return kText;
}

}  // namespace mirevak::contracts
