// The parts of an agent turn's input the page makes itself: the chosen
// gateway model's configuration and the request id that makes a send
// idempotent.
import type { CodexSelectedModelConfig, GatewayModel } from "../bridge";

/** The configuration a turn runs with; none when the model has no name. */
export function modelConfigOf(model: GatewayModel | undefined): CodexSelectedModelConfig | null {
  const modelName = model?.modelName?.trim() ?? "";
  if (!model || !modelName) return null;
  const displayName = model.displayName?.trim();
  return {
    provider: (model.provider ?? "").trim(),
    ...(displayName ? { displayName } : {}),
    modelName,
    baseUrl: (model.baseUrl ?? "").trim().replace(/\/+$/, ""),
    apiKey: "",
  };
}

/** A random request id, else one made of the time and random digits. */
export function newRequestId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
  }
}
