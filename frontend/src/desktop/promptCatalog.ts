// The page's own prompt texts for the drama and redraw templates, offered as
// extra placeholder suggestions when a project's type brings none of its own.
export type CatalogTemplate = "drama_gen" | "redraw";

export const PROJECT_TEMPLATE_CATALOG: Record<CatalogTemplate, { start: string[]; progress: string[] }> = {
  drama_gen: {
    start: [
      "试试给我剧本让我开始工作吧",
      "给我一句话我会来帮你拓展成剧本和分镜",
      "MirevakVorn 支持多种视频模型，告诉我你想用哪一个来生成短剧",
      "上传角色的配音文件，MirevakVorn 会为每个角色保持同一个声音",
      "给我一段视频，MirevakVorn 可以从中提取并生成角色的声音",
      "上传本地素材图片，MirevakVorn 会把它们用作角色和场景参考",
      "MirevakVorn 会自动检查分镜的时长和台词是否匹配",
      "提供目标字幕文件，MirevakVorn 会按字幕生成对应的分镜",
    ],
    progress: [
      "告诉我要修改哪一集或哪个分镜",
      "MirevakVorn 可以为新角色补充配音文件",
      "需要替换素材时，上传本地图片给 MirevakVorn 即可",
      "MirevakVorn 会在生成前再次检查分镜的时长和台词",
      "想换一个视频模型？告诉 MirevakVorn 你的选择",
      "提供目标字幕文件，MirevakVorn 会据此调整分镜",
    ],
  },
  redraw: {
    start: [
      "给我你想转绘的视频，并且告诉我想转绘成什么风格",
      "MirevakVorn 支持多种视频模型，告诉我你想用哪一个来转绘",
      "上传角色的参考图片，MirevakVorn 会在转绘中保持角色一致",
      "给我一段视频，MirevakVorn 可以从中提取角色的声音",
      "上传本地素材图片，MirevakVorn 会把它们用作风格参考",
      "MirevakVorn 会自动检查每个镜头的时长",
      "提供目标字幕文件，MirevakVorn 会按字幕对齐转绘结果",
      "MirevakVorn 会逐集对比转绘结果和原视频",
    ],
    progress: [
      "告诉我要重新转绘哪一集或哪个镜头",
      "MirevakVorn 可以逐集对比转绘结果和原视频",
      "想换一种风格？告诉 MirevakVorn 新的风格描述",
      "上传新的参考图片，MirevakVorn 会据此调整角色",
      "想换一个视频模型？告诉 MirevakVorn 你的选择",
      "MirevakVorn 会再次检查每个镜头的时长",
      "提供目标字幕文件，MirevakVorn 会据此对齐字幕",
    ],
  },
};
