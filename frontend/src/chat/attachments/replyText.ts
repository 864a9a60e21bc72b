import { attachmentReferenceLabel, type ChatAttachment } from "./attachmentKinds";

const FILES_HEADING = "Attached workspace files (use these stable references when mapping user instructions to files)";
const REFERENCES_HEADING =
  "Attached workspace references (use these stable references when mapping user instructions to files or folders)";

/**
 * A reply to an older task with the attachments listed under the text: that
 * task reads only text, so each attachment goes by its reference label and path.
 */
export function replyWithAttachments(text: string, attachments: ChatAttachment[]): string {
  if (attachments.length === 0) return text;
  const heading = attachments.some((a) => a.isDirectory) ? REFERENCES_HEADING : FILES_HEADING;
  const lines = attachments.map((a, index) => {
    const external = a.mode === "external_reference" || a.isDirectory ? " (external reference)" : "";
    return `- ${attachmentReferenceLabel(attachments, index)} ${a.name}: ${a.externalPath || a.path}${external}`;
  });
  return `${text}\n\n${heading}:\n${lines.join("\n")}`;
}
