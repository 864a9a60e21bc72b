// The shell's process facility, loaded on demand: only a restart needs it.
import { invokeCommand } from "../../bridge";

export function restartApplication(): Promise<unknown> {
  return invokeCommand("plugin:process|restart");
}
