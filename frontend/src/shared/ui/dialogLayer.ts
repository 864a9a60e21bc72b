// Every dialog of the page sits on one layer. A dialog opened from another
// one is added to the page after it, so on an equal layer it is drawn above
// it: the confirmation a dialog asks for is always the one seen and clicked.
// A dialog on a layer of its own would hide what it opens, or be hidden.

/** The dimmed backdrop of a dialog. */
export const DIALOG_OVERLAY_LAYER = "fixed inset-0 z-50";
/** The box of a dialog. */
export const DIALOG_CONTENT_LAYER = "fixed z-50";
