// Kept for the drama canvases: the video-prompt reference edits are shared by
// both workflows and live in canvas/groupReferences.
export * from "../canvas/groupReferences";
