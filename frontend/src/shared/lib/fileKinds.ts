// What kind of file a name is, by its extension: the page previews images,
// videos and audio as media and the text kinds (DOCX among them) as text.

export type FileKind = "image" | "video" | "audio" | "text" | "file";

const EXTENSIONS: Record<Exclude<FileKind, "file">, string[]> = {
  image: "avif bmp gif ico jpeg jpg png svg webp".split(" "),
  video: "m4v mov mp4 webm".split(" "),
  audio: "aac flac m4a mp3 ogg opus wav weba".split(" "),
  text: "csv css htm html js json jsx log md markdown rtf ts tsx txt xml yaml yml docx".split(" "),
};

/** The extension of the last path segment, without query or fragment; 1 to 8 letters or digits, lower-cased. */
export function extensionOf(path: string): string {
  const segment = path.split(/[?#]/)[0].split(/[\\/]/).pop() ?? "";
  return /\.([A-Za-z0-9]{1,8})$/.exec(segment)?.[1].toLowerCase() ?? "";
}

export function fileKindOfExtension(ext: string): FileKind {
  for (const [kind, list] of Object.entries(EXTENSIONS)) if (list.includes(ext)) return kind as FileKind;
  return "file";
}

export const fileKindOfName = (path: string): FileKind => fileKindOfExtension(extensionOf(path));

export const isMediaKind = (kind: FileKind) => kind === "image" || kind === "video" || kind === "audio";
