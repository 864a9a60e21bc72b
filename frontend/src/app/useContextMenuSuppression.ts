import { useEffect } from "react";
import { isEditableTarget } from "../shared/lib/editable";

/** The web view's own context menu only in text fields and where a component asks for it. */
export function useContextMenuSuppression(): void {
  useEffect(() => {
    const onContextMenu = (event: MouseEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      if (event.target instanceof Element && event.target.closest("[data-native-context-menu]")) return;
      event.preventDefault();
    };
    document.addEventListener("contextmenu", onContextMenu);
    return () => document.removeEventListener("contextmenu", onContextMenu);
  }, []);
}
