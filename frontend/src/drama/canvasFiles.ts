// Kept for the drama canvases: the video-prompt reference edits are shared by
// both workflows and live in shared/canvas/groupReferences.
export * from "../shared/canvas/groupReferences";
