// The native refusals the page acts on, and how it finds one in a failed
// command's text. Their texts come from the native program's own tables by
// way of the command schema (commandMap.generated.ts): the page never types
// a native text again.
import { REFUSALS_ACTED_ON } from "./commandMap.generated";

export { REFUSALS_ACTED_ON };

export type RefusalName = keyof typeof REFUSALS_ACTED_ON;

/** Whether `text` says the refusal `name`: every fixed piece of it, in order ("{}" is a name the native side fills in). */
export function saysRefusal(text: string, name: RefusalName): boolean {
  let from = 0;
  for (const piece of REFUSALS_ACTED_ON[name].split("{}")) {
    const at = text.indexOf(piece, from);
    if (at < 0) return false;
    from = at + piece.length;
  }
  return true;
}
