import { File, FileText, Folder, Image, Music, Video } from "lucide-react";
import type { AttachmentKind } from "../attachments/attachmentKinds";

export const KIND_ICONS: Record<AttachmentKind, typeof File> = {
  image: Image,
  video: Video,
  audio: Music,
  text: FileText,
  file: File,
  folder: Folder,
};
