// Calls that must not type-check: `npm run typecheck` fails when one of the
// lines below it stops being an error (an unused @ts-expect-error), so the
// command map keeps catching wrong keys, wrong types and fields the native
// side does not have. Never called; nothing here reaches the bundle.
import { invokeCommand } from "./commands";
import type { NativeRecordsIn } from "./commandMap.generated";

export async function callsTheCommandMapRefuses(): Promise<void> {
  // @ts-expect-error an argument key the command does not read
  await invokeCommand("project_delete", { project_id: "p" });
  // @ts-expect-error a required argument left out
  await invokeCommand("project_add", { name: "n" });
  // @ts-expect-error an argument of the wrong type
  await invokeCommand("conversation_list_message_page", { conversationId: "c", limit: "10" });
  // @ts-expect-error a command the native side does not have
  await invokeCommand("project_remove", { projectId: "p" });

  const turn: NativeRecordsIn["CodexTurnSubmitInput"] = {
    conversationId: "c",
    cwd: "/w",
    content: "hi",
    attachments: [],
    selectedSkills: [],
    clientRequestId: "r",
    // @ts-expect-error a field of a native record under a wrong name
    model_config: null,
  };
  void turn;

  const [project] = await invokeCommand("project_list");
  // @ts-expect-error a field the answer's record does not have
  void project?.projectName;
  const settings = await invokeCommand("get_settings");
  // @ts-expect-error a field the native side reads but never writes back
  void settings.mirevakApiKey;
}
