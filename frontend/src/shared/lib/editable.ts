/** Whether an element takes text: inputs, text areas, selects, text boxes and content-editable elements. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select, [role='textbox']")) return true;
  const editable = target.closest("[contenteditable]");
  if (!editable) return false;
  const value = editable.getAttribute("contenteditable");
  return value === "" || value === "true" || value === "plaintext-only";
}
