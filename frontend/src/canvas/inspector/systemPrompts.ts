// The prompt the workflow itself would write for an asset, built from the
// asset's definition record and the project's visual style. The inspector
// offers it as "restore" after the user edited the prompt.
import { firstText, isPlainObject, parseJsonOrNull, type JsonRecord } from "../tolerantJson";
import type { InspectorSelection } from "./promptSources";

const trimEnd = (value: string) => value.trim().replace(/[。.\s]+$/u, "");
const labelled = (label: string, value: string) => (trimEnd(value) ? `${label}：${trimEnd(value)}。` : "");
const lines = (...parts: string[]) => parts.filter((part) => part !== "").join("\n");
const sentences = (...parts: string[]) => {
  const kept = parts.map((part) => part.trim().replace(/^。+|。+$/gu, "")).filter((part) => part !== "");
  return kept.length > 0 ? `${kept.join("。")}。` : "";
};

const NOT_HUMAN = ["false", "0", "否", "非人形"];
export function isNonHuman(record: JsonRecord | null, words: readonly string[] = NOT_HUMAN): boolean {
  const value = record?.is_human_shape ?? record?.isHumanShape;
  return value === false || (typeof value === "string" && words.includes(value.trim().toLowerCase()));
}

export interface ProjectStyle {
  name: string;
  description: string;
  prompt: string;
  /** What the style is called, and what more it says, for the drama main image. */
  label: string;
  details: string;
  /** The redraw target look and its name. */
  redrawStyle: string;
  redrawTarget: string;
  scriptLanguage: string;
}

const sameText = (a: string, b: string) => a.replace(/\s+/g, "").toLowerCase() === b.replace(/\s+/g, "").toLowerCase();
const DETAIL_KEYS = ["prompt", "stylePrompt", "details", "detail", "positivePrompt", "positive_prompt", "description"];

/** The project's visual style and language, from the first readable configuration. */
export function projectStyleOf(configText: string | null): ProjectStyle {
  const config = parseJsonOrNull(configText ?? "");
  const root = isPlainObject(config) ? config : {};
  const style = root.style ?? root.visualStyle ?? root.visual_style;
  const base = {
    redrawStyle: firstText(root, ["redraw_style_prompt"]),
    redrawTarget: firstText(root, ["redraw_target_description"]),
    scriptLanguage: firstText(root, ["scriptLanguage", "script_language"]),
  };
  if (typeof style === "string")
    return { ...base, name: style.trim(), description: "", prompt: "", label: style.trim(), details: "" };
  if (!isPlainObject(style)) return { ...base, name: "", description: "", prompt: "", label: "", details: "" };
  const name = firstText(style, ["name", "title", "styleName"]);
  const description = firstText(style, ["description"]);
  const label = name || description;
  const details: string[] = [];
  for (const key of DETAIL_KEYS) {
    const value = firstText(style, [key]);
    if (value && !sameText(value, label) && !details.some((d) => sameText(d, value))) details.push(value);
  }
  return {
    ...base,
    name,
    description,
    prompt: firstText(style, ["prompt", "stylePrompt", "details", "detail", "positivePrompt", "positive_prompt"]),
    label,
    details: details.join("，"),
  };
}

const TURNAROUND_HUMAN =
  "请为图中的人物生成一张四栏横向排列的角色三视图参考图，必须包含且只包含以下四个画面：第1栏，正面全身站立视图；第2栏，背面全身站立视图；第3栏，从左侧拍摄的严格侧面全身视图，人物面向右边；第4栏，人物正面大特写肖像，只显示头部和肩部或上半身特写，头部略微向侧面旋转 25 度，但仍然正视前方，用来清晰呈现五官、发型和面部配饰。第四栏正面大特写肖像是必需项，不能省略，不能用全身图替代。四个画面要横向并列展示，分布均匀。光影自然，画面柔和不要有明显的阴影和反光。背面视图的发型长度要严格符合角色外貌描述。人头和身体的比例要协调。图的背景是白色。不同视图中发型、配饰、上下装的长短、鞋子等一切细节都要一致。";
const TURNAROUND_NON_HUMAN =
  "请为以下角色生成正面，背面和侧面，以及正面大特写，四个视图要横向均匀排列。这个角色是非人形态，四个视图中的细节要统一。图的背景是白色。";
const SCENE_TAIL =
  "请你为场景画出全景图片。场景中不要出现任何人物，只画空间。需要四个视角：正面大远景，左视图(正面向左看)和右视图(正面向右看),180度转头后的背景。每个视角用英文标注视角，不要用中文。不同视角内的物品、门、墙、家具等等陈设必须保持完全一致。图片不要增加任何边框。";
const PROP_TAIL =
  "请你用合理的透视关系，画出道具的全貌。输出图片使用16:9画布，最终图片宽高比必须在0.4到2.5之间。道具本身按真实形态自然摆放，不限制横向或竖向，必须完整入画。注意景别和机位，只画全景视角，不要出现特写和中景，不要出现背面。不要把道具的规格参数画到图里。画面里不要出现任何人，背景是白色底。";

const REDRAW_TURNAROUND_HUMAN =
  "请为图中的人物生成一张四栏横向排列的角色三视图参考图，必须包含且只包含以下四个画面：第1栏，正面全身站立视图；第2栏，背面全身站立视图；第3栏，从左侧拍摄的严格侧面全身视图，人物面向右边；第4栏，人物正面大特写肖像，只显示头部和肩部或上半身特写，用来清晰呈现五官、发型和面部配饰。第四栏正面大特写肖像是必需项，不能省略，不能用全身图替代。四个画面要横向并列展示，分布均匀。生成16:9横向构图，最终图片宽高比必须在0.4到2.5之间。光影自然，画面柔和不要有明显的阴影和反光。背面视图的发型长度要严格符合角色外貌描述。人头和身体的比例要协调。图的背景是白色。不同视图中发型、配饰、上下装的长短、鞋子等一切细节都要一致。";
const REDRAW_TURNAROUND_NON_HUMAN =
  "请为以下角色生成正面，背面和侧面，以及正面大特写，四个视图要横向均匀排列。生成16:9横向构图，最终图片宽高比必须在0.4到2.5之间。这个角色是非人形态，四个视图中的细节要统一。图的背景是白色。";
const MAIN_BASE = {
  drama: {
    human: "单人全身正面，完整身体入画，干净浅色背景，无文字，无水印，无遮挡，服装、发型、五官和道具清晰。",
    nonHuman:
      "角色设定参考图，单个非人形主体完整入画，干净浅色背景，无文字，无水印，无遮挡，主体造型、材质和关键道具清晰，不要用人的形态。",
  },
  redraw: {
    human:
      "单人全身正面，人物面部和身体必须正对镜头，正面站立展示，完整身体入画；生成16:9横向构图，最终图片宽高比必须在0.4到2.5之间；干净浅色背景，无文字，无水印，无遮挡，服装、发型、五官和道具清晰。",
    nonHuman:
      "角色设定参考图，单个非人形主体正面朝向镜头，主体完整入画；生成16:9横向构图，最终图片宽高比必须在0.4到2.5之间；干净浅色背景，无文字，无水印，无遮挡，主体造型、材质和关键道具清晰，不要用人的形态。",
  },
};
const FRONT_KEYS = ["full_body_front", "clothing", "landscape_long", "portrait_long"];
const PERIOD_WORDS = /古代|古装|宫廷|江湖|朝服|长袍|汉族|中式/;
const LOOK_WORDS = /cel|toon|cartoon|outline|cinematic soft lighting|soft lighting|lighting|国漫|水彩|油画|写实|轮廓/i;
const VIDEO_HUMAN_TAIL =
  "人物在原匀速踏步，开场时人物面向画左，随后转为正对画面；当人物正对画面时，镜头缓慢推进，对准并突出五官细节，形成五官特写；之后人物继续保持匀速踏步，在原地继续转向面向画右；再从五官特写平滑拉远到全景，完整展现人物的全身背影，最后转到背对镜头。整体动作要自然连贯，镜头运动平稳。";
const VIDEO_NON_HUMAN_TAIL =
  "这个非人形角色开场时面向画左，随后转为正对画面；当这个非人角色正对画面时，镜头缓慢推进，对准并突出细节，形成特写；之后非人角色在原地继续转，面向画右；再从特写平滑拉远到全景，完整展现非人角色的背影，最后转到背对镜头。整体动作要自然连贯，镜头运动平稳。";
const ENGLISH_LANGUAGES = ["en", "en-us", "en_us", "en-gb", "en_gb"];

const primaryName = (record: JsonRecord | null, fallback: string) =>
  (record && firstText(record, ["name", "名称", "名字", "title"])) || fallback;

function isEnglishScript(language: string): boolean {
  const lower = language.trim().toLowerCase();
  return /英文|英语/.test(language) || lower.includes("english") || ENGLISH_LANGUAGES.includes(lower);
}

/** The main image prompt the drama workflow writes: framing, front outfit and the project's look. */
function dramaMainImagePrompt(record: JsonRecord, style: ProjectStyle): string {
  const nonHuman = isNonHuman(record);
  const front = firstText(record, FRONT_KEYS);
  let assetLine = "";
  if (style.label) {
    const period =
      !nonHuman &&
      PERIOD_WORDS.test([firstText(record, ["description"]), firstText(record, ["background"]), front].join("\n"));
    const parts = style.details.split(/[，,;；]/).map((part) => part.trim());
    const looks = parts.length >= 2 ? parts.filter((part) => LOOK_WORDS.test(part)).slice(0, 4) : [];
    assetLine = `${period ? "古装精品短剧角色资产" : "精品短剧角色资产"}，${style.label} 质感${
      looks.length ? `，${looks.join("，")}` : ""
    }，stable character design。`;
  }
  return lines(
    nonHuman ? MAIN_BASE.drama.nonHuman : MAIN_BASE.drama.human,
    labelled(nonHuman ? "主体正面设定" : "正面服装设定", front),
    assetLine,
    labelled("项目视觉风格", style.label),
    labelled("风格细节", style.details),
  );
}

/** The redraw main image prompt: the character as the target look shows it, facing the camera. */
function redrawMainImagePrompt(record: JsonRecord, name: string, style: ProjectStyle): string {
  const nonHuman = isNonHuman(record);
  const look = style.redrawStyle || style.description;
  const target = style.redrawTarget || style.description;
  return lines(
    nonHuman ? MAIN_BASE.redraw.nonHuman : MAIN_BASE.redraw.human,
    labelled("人物名字", name),
    labelled(nonHuman ? "主体描述" : "人物描述", firstText(record, ["description"])),
    labelled("剧情身份", firstText(record, ["background", "role", "narrativeRole", "identity", "personality"])),
    labelled(nonHuman ? "主体正面设定" : "正面服装设定", firstText(record, FRONT_KEYS)),
    labelled("项目视觉风格", look),
    sameText(target, look) ? "" : labelled("风格名称", target),
  );
}

/** The reference video (and voice) prompt: the character turning on the spot while saying who it is. */
function referenceVideoPrompt(
  record: JsonRecord | null,
  name: string,
  style: ProjectStyle,
  referenceImages: number,
): string {
  const description = record ? firstText(record, ["description"]) : "";
  // The line is spoken in the script's language; a character without a
  // description is judged by its name.
  const chinese = /\p{Script=Han}/u.test(description || name);
  const line = !chinese || isEnglishScript(style.scriptLanguage) ? `I am ${name}.` : `我是${name}。`;
  const about = description ? `角色描述参考 step1_out 中该角色的 description：${description}。` : "";
  if (isNonHuman(record, [...NOT_HUMAN, "non-human", "nonhuman"]))
    return `不要生成字幕，不要增加背景音乐，不要生成音效。保持全景镜头开场，完整展现图片1描述的非人形角色的全貌。${about}让这个非人形角色一开始就持续、清晰、反复念着台词“${line}”，如果它有嘴，张嘴说话，口型符合台词内容。如果没有嘴就只出声音即可。${VIDEO_NON_HUMAN_TAIL}`;
  const framing =
    referenceImages >= 2
      ? "完整展现图片1和图片2中同一人物的五官和全身，人物身份保持一致。"
      : "完整展现图片1中人物的五官和全身。";
  return `不要生成字幕，不要增加背景音乐，不要生成音效。保持全景镜头开场，${framing}${about}人物从一开始就持续、清晰、反复念着台词“${line}”，张嘴说话，口型符合台词内容。${VIDEO_HUMAN_TAIL}`;
}

/**
 * The system prompt of a selection from its definition record and the
 * project's style, or "" when there is none: image kinds need a record,
 * group videos and storyboards keep the prompt their file holds.
 */
export function systemPromptOf(selection: InspectorSelection, record: JsonRecord | null, style: ProjectStyle): string {
  const name = primaryName(record, selection.assetName);
  if (selection.promptKind === "character-video" || selection.promptKind === "character-voice")
    return referenceVideoPrompt(record, name, style, selection.referenceImageCount ?? 0);
  if (!record) return "";
  const redraw = selection.workflow === "redraw";
  const look = style.description || style.prompt || style.name;
  switch (selection.promptKind) {
    case "character-main":
      return redraw ? redrawMainImagePrompt(record, name, style) : dramaMainImagePrompt(record, style);
    case "scene-image":
      return lines(
        "场景图生成提示词",
        labelled("画面风格", look),
        labelled("场景", name),
        labelled("类型", firstText(record, ["type"])),
        labelled("状态", firstText(record, ["status"])),
        labelled(
          "描述",
          firstText(record, [
            "description",
            "detail_description",
            "detailDescription",
            "targetDescription",
            "target_description",
            "assetTraits",
            "asset_traits",
            "sourcePositioning",
            "source_positioning",
          ]),
        ),
        SCENE_TAIL,
      );
    case "prop-image":
      return lines(
        "道具图生成提示词",
        labelled("画面风格", look),
        labelled("道具", name),
        labelled("状态/背景", firstText(record, ["background", "status"])),
        labelled(
          "描述",
          firstText(record, [
            "description",
            "visual_description",
            "visualDescription",
            "targetDescription",
            "target_description",
            "assetTraits",
            "asset_traits",
            "plot_function",
            "plotFunction",
            "sourcePositioning",
            "source_positioning",
          ]),
        ),
        PROP_TAIL,
      );
    case "wardrobe-image":
      return lines(
        "换装图生成提示词",
        `请基于角色三视图为“${name}”生成换装后的三视图参考图。保持角色身份、发型和五官一致，只改变服装。`,
        labelled("画面风格", look),
        labelled("换装原因", firstText(record, ["redesign_reason", "redesignReason"])),
        labelled("服装", firstText(record, ["clothing", "costume"])),
        "要求：输出正面、背面、侧面和正面特写，白色背景，避免文字、水印、多人同框。",
      );
    case "character-turnaround": {
      const description = firstText(record, ["description"]);
      return isNonHuman(record)
        ? sentences(
            redraw ? REDRAW_TURNAROUND_NON_HUMAN : TURNAROUND_NON_HUMAN,
            description ? `角色描述：${description}` : "",
            style.description,
          )
        : sentences(redraw ? REDRAW_TURNAROUND_HUMAN : TURNAROUND_HUMAN, style.description);
    }
    default:
      return "";
  }
}
