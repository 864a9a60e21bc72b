import { createRoot } from "react-dom/client";
import { Root } from "./app/Root";
import { getBridge } from "./bridge";
import { installPageCloseHook } from "./shared/lib/unsavedEdits";
import { releaseDetachedMedia } from "./shared/media/releaseDetachedMedia";
// The language set-up runs while the module loads: the first language is
// fixed and the native side's copy of it is queued before anything renders.
import "./locales/i18n";
import "./styles/index.css";

// Connect first, so host messages that arrive during the first render find
// their receiver.
getBridge();

try {
  const agent = navigator.userAgent.toLowerCase();
  const platform = (navigator.platform ?? "").toLowerCase();
  if (agent.includes("mac") || platform.includes("mac")) document.body.classList.add("is-mac");
} catch {
  // Only a styling hint.
}

releaseDetachedMedia(document);
// The desktop host asks the page before its window closes, so an unsaved edit is never dropped unasked.
installPageCloseHook();
createRoot(document.getElementById("root")!).render(<Root />);
