import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { getBridge } from "./bridge";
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

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
