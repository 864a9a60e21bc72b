// The cards of the drama canvases end their lines on connection points that
// are drawn to, never dragged from: present for the graph, invisible and
// deaf to the pointer.
export const HIDDEN_HANDLE = "!pointer-events-none !size-1 !min-h-0 !min-w-0 !border-0 !opacity-0";
