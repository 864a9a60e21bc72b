import { useCallback, useEffect, useState } from "react";
import { errorMessageOf, invokeCommand, listenEvent, type StartupResourcePayload } from "../bridge";
import {
  normalizeStartupStatus,
  READY_STATUS,
  sameStartupStatus,
  saysSomething,
  type StartupResourceStatus,
} from "./startupResources";

export const STARTUP_RESOURCE_EVENT = "startup-resource-status";

export function useStartupResources() {
  const [state, setState] = useState<StartupResourceStatus>(READY_STATUS);
  const [dismissed, setDismissed] = useState(false);

  const apply = useCallback((next: StartupResourceStatus) => {
    setState((current) => (sameStartupStatus(current, next) ? current : next));
  }, []);

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent<StartupResourcePayload>(STARTUP_RESOURCE_EVENT, ({ payload }) => {
      apply(normalizeStartupStatus(payload));
      setDismissed(false);
    }).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.warn("[App] Failed to listen for startup resources", error),
    );
    invokeCommand("startup_resource_status").then(
      (payload) => {
        const status = normalizeStartupStatus(payload);
        if (active && saysSomething(status)) apply(status);
      },
      (error) => console.warn("[App] Failed to read startup resource status", error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [apply]);

  const dismiss = useCallback(() => setDismissed(true), []);

  const retry = useCallback(async () => {
    setDismissed(false);
    setState((current) => ({ ...current, status: "running", error: null }));
    try {
      apply(normalizeStartupStatus(await invokeCommand("startup_resource_retry")));
    } catch (error) {
      console.warn("[App] Failed to retry startup resources", error);
      apply({ status: "error", completed: 0, total: 1, error: errorMessageOf(error), logs: [] });
    }
  }, [apply]);

  return { ...state, dismissed, dismiss, retry };
}
