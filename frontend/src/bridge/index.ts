// The page's only way to the native side: commands, events and the log.
export { createBridge, EMIT_COMMAND } from "./bridge";
export type { Bridge, BridgeEvent, EventHandler, UnlistenFn } from "./bridge";
export { getBridge, installBridgeTransport } from "./defaultBridge";
export { resolveHostTransport, webkitTransport, unavailableTransport } from "./transport";
export type { Transport } from "./transport";
export type { JsonValue, WireMessage, WireRequest } from "./wire";
export {
  invokeCommand,
  invokeUntyped,
  listenEvent,
  emitEvent,
  errorMessageOf,
  isCommandMissing,
  openExternal,
  INVALID_URL_TEXT,
} from "./commands";
export { createLanguageSync, syncNativeUiLanguage, waitForLanguageSync, invokeAfterLanguageSync } from "./languageSync";
export type { NativeLanguageTag, LanguageGatedCommand } from "./languageSync";
export type { CommandArgs, CommandName, CommandResult, CommandResults } from "./commandTypes";
export { REFUSALS_ACTED_ON, saysRefusal } from "./refusals";
export type { RefusalName } from "./refusals";
export type * from "./records";
export type * from "./turnRecords";
export type * from "./updateRecords";
export { redactForLog, serializeErrorForLog, REDACTED } from "./redact";
export { createFrontendLogger, formatLogMessage, frontendLogger } from "./logger";
export type { FrontendLogger, LogLevel } from "./logger";
export { setCrashReportUser, crashReportUser } from "./crashReport";
