// The generic frame of the skill canvases: the menu, the graph stage with its
// toolbar, lazily loading media, media resizing and the stored view state.
export * from "./zoom";
export * from "./viewStore";
export * from "./navigation";
export * from "./nearViewport";
export * from "./mediaResize";
export { CanvasMedia, type CanvasMediaProps } from "./CanvasMedia";
export type { CanvasLayoutProps } from "./layoutProps";
export { CanvasStage, type Bounds, type CanvasStageApi, type CanvasStageProps, type NodeSize } from "./CanvasStage";
export { CanvasToolbar, CanvasZoomControls } from "./CanvasToolbar";
export { ResizeHandles } from "./ResizeHandles";
export { useFlashHighlight } from "./useFlashHighlight";
export {
  CanvasState,
  SkillCanvasPage,
  useStableNumbers,
  type EpisodeGroupFocus,
  type SkillCanvasPageProps,
} from "./SkillCanvasPage";
export { useReportRefusedDocuments } from "./CanvasRefusals";
export { useCanvasFocusProps, type CanvasFocus, type CanvasFocusRequest } from "./canvasFocus";
export { useCanvasNavigation, useNavigationSource, useStandardNavigation } from "./useCanvasNavigation";
export { joinProjectPath, mediaVersion, useAssetSource } from "./useAssetSource";
export { GroupNavigator, type NavigatorGroup } from "./GroupNavigator";
export { filterVisibilityItems, matchesQuery, VisibilityPicker, type VisibilityItem } from "./VisibilityPicker";
export { EpisodeOptionScroller, episodePageTarget, scrollEnds } from "./EpisodeOptionScroller";
