// Where the project records what was attached to which message, and the
// text fields each of its entries must have to count.

export const MANIFEST_DIR = ".mirevak/uploads";
export const MANIFEST_PATH = `${MANIFEST_DIR}/attachment_manifest.json`;
export const MANIFEST_ENTRY_FIELDS = [
  "alias",
  "attachmentKind",
  "conversationId",
  "createdAt",
  "displayAlias",
  "name",
  "path",
  "transport",
];
