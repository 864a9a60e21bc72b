/** The desktop's expansion of the canvas over the window, when it offers one. */
export interface CanvasLayoutProps {
  layoutExpanded?: boolean;
  onLayoutExpandedChange?(expanded: boolean): void;
}
