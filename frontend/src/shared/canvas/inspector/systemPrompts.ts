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

const NOT_HUMAN = new Set(["false", "0", "否", "非人形"]);
export function isNonHuman(record: JsonRecord): boolean {
  const value = record.is_human_shape ?? record.isHumanShape;
  return value === false || (typeof value === "string" && NOT_HUMAN.has(value.trim().toLowerCase()));
}

/** The project's visual style: its name and its description, from the first readable configuration. */
export function projectStyleOf(configText: string | null): { name: string; description: string; prompt: string } {
  const config = parseJsonOrNull(configText ?? "");
  const style = isPlainObject(config) ? (config.style ?? config.visualStyle ?? config.visual_style) : undefined;
  if (typeof style === "string") return { name: style.trim(), description: "", prompt: "" };
  if (!isPlainObject(style)) return { name: "", description: "", prompt: "" };
  return {
    name: firstText(style, ["name", "title", "styleName"]),
    description: firstText(style, ["description"]),
    prompt: firstText(style, ["prompt", "stylePrompt", "details", "detail", "positivePrompt", "positive_prompt"]),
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

/**
 * The system prompt of a selection from its definition record, or "" when
 * the kind has none here (main images, videos and voices keep the prompt
 * their file holds).
 */
export function systemPromptOf(
  selection: InspectorSelection,
  record: JsonRecord | null,
  style: { name: string; description: string; prompt: string },
): string {
  if (!record) return "";
  const name = firstText(record, ["name", "名称", "名字", "title"]) || selection.assetName;
  const look = style.description || style.prompt || style.name;
  switch (selection.promptKind) {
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
        ? sentences(TURNAROUND_NON_HUMAN, description ? `角色描述：${description}` : "", style.description)
        : sentences(TURNAROUND_HUMAN, style.description);
    }
    default:
      return "";
  }
}
