import { memo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cleanMessageText } from "./agentText";
import { classifyLinkTarget, isWorkspacePath, splitHtmlSegments } from "./links";
import { needsRichRendering, parseBlocks, parseInline, type Block, type Inline } from "./markdownBlocks";

export interface HtmlPreviewDocument {
  id: string;
  sourceMessageId: string;
  title: string;
  html?: string;
  path?: string;
}

export interface MessageTextActions {
  onOpenWorkspaceLink?(path: string): boolean | void;
  onOpenHtmlPreview?(document: HtmlPreviewDocument): void;
}

/** An agent message's text as React elements: the page's Markdown subset, never markup from the text itself. */
export const MessageText = memo(function MessageText({
  messageId,
  text,
  actions,
}: {
  messageId: string;
  text: string;
  actions?: MessageTextActions;
}) {
  const { t } = useTranslation();
  const cleaned = cleanMessageText(text);
  const segments = actions?.onOpenHtmlPreview ? splitHtmlSegments(cleaned) : [{ kind: "text" as const, text: cleaned }];
  const htmlCount = segments.filter((s) => s.kind === "html").length;
  let htmlIndex = 0;
  return (
    <div className="agent-message-text flex flex-col gap-2 break-words" data-testid="message-text">
      {segments.map((segment, i) => {
        if (segment.kind === "text") return <TextSegment key={i} text={segment.text} actions={actions} />;
        htmlIndex += 1;
        const index = htmlIndex;
        const title =
          segment.title ??
          (htmlCount === 1
            ? t("agent.desktop.htmlPreview.open")
            : t("agent.desktop.htmlPreview.openIndexed", { index }));
        return (
          <button
            key={i}
            type="button"
            className="self-start rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted"
            data-testid="html-preview-button"
            onClick={() =>
              actions?.onOpenHtmlPreview?.({
                id: `${messageId}:html:${index}`,
                sourceMessageId: messageId,
                title,
                ...(segment.html !== undefined ? { html: segment.html } : { path: segment.path }),
              })
            }
          >
            {title}
          </button>
        );
      })}
    </div>
  );
});

function TextSegment({ text, actions }: { text: string; actions?: MessageTextActions }) {
  if (!needsRichRendering(text)) return <p className="whitespace-pre-wrap">{text.replace(/[ \t]+$/gm, "")}</p>;
  return <>{parseBlocks(text).map((block, i) => renderBlock(block, i, actions))}</>;
}

function renderBlock(block: Block, key: number, actions?: MessageTextActions): ReactNode {
  switch (block.kind) {
    case "code":
      return (
        <pre key={key} className="overflow-x-auto rounded-md bg-muted p-3 font-mono text-xs">
          <code>{block.text}</code>
        </pre>
      );
    case "heading": {
      const Tag = (["h3", "h4", "h5"] as const)[block.level - 1];
      const size = ["text-lg", "text-base", "text-sm"][block.level - 1];
      return (
        <Tag key={key} className={`${size} font-semibold`}>
          {renderInline(parseInline(block.text), actions)}
        </Tag>
      );
    }
    case "list": {
      const Tag = block.ordered ? "ol" : "ul";
      return (
        <Tag key={key} className={`${block.ordered ? "list-decimal" : "list-disc"} flex flex-col gap-1 pl-5`}>
          {block.items.map((item, i) => (
            <li key={i}>{renderInline(parseInline(item), actions)}</li>
          ))}
        </Tag>
      );
    }
    case "table":
      return (
        <div
          key={key}
          className="max-h-[min(28rem,65vh)] overflow-auto rounded-md border border-border [scrollbar-gutter:stable]"
        >
          <table className="w-full border-collapse text-sm">
            <thead>
              <tr>
                {block.header.map((cell, i) => (
                  <th
                    key={i}
                    className="border-b border-border px-2 py-1"
                    style={{ textAlign: block.align[i] ?? "left" }}
                  >
                    {renderInline(parseInline(cell), actions)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {block.rows.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, i) => (
                    <td
                      key={i}
                      className="border-b border-border/60 px-2 py-1"
                      style={{ textAlign: block.align[i] ?? undefined }}
                    >
                      {renderInline(parseInline(cell), actions)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    case "paragraph":
      return (
        <p key={key} className="whitespace-pre-wrap">
          {renderInline(parseInline(block.lines.join("\n")), actions)}
        </p>
      );
  }
}

function WorkspaceLink({
  path,
  children,
  actions,
}: {
  path: string;
  children: ReactNode;
  actions?: MessageTextActions;
}) {
  return (
    <button
      type="button"
      className="text-primary underline underline-offset-2"
      data-testid="workspace-link"
      onClick={() => {
        if (!actions?.onOpenWorkspaceLink?.(path)) console.warn("[ChatTranscript] Unhandled local markdown link", path);
      }}
    >
      {children}
    </button>
  );
}

function renderInline(parts: Inline[], actions?: MessageTextActions): ReactNode {
  return parts.map((part, i) => {
    switch (part.kind) {
      case "text":
        return part.text;
      case "code":
        return actions?.onOpenWorkspaceLink && isWorkspacePath(part.text) ? (
          <WorkspaceLink key={i} path={part.text} actions={actions}>
            <code className="rounded bg-muted px-1 font-mono text-[0.9em]">{part.text}</code>
          </WorkspaceLink>
        ) : (
          <code key={i} className="rounded bg-muted px-1 font-mono text-[0.9em]">
            {part.text}
          </code>
        );
      case "bold":
        return <strong key={i}>{renderInline(part.children, actions)}</strong>;
      case "link": {
        const target = classifyLinkTarget(part.target);
        if (target.kind === "web")
          return (
            <a key={i} href={target.href} target="_blank" rel="noopener noreferrer" className="text-primary underline">
              {part.label}
            </a>
          );
        if (target.kind === "local")
          return (
            <WorkspaceLink key={i} path={target.path} actions={actions}>
              {part.label}
            </WorkspaceLink>
          );
        return part.label;
      }
    }
  });
}
