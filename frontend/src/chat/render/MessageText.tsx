import { Fragment, memo, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { copyTextToClipboard } from "../../shared/lib/clipboard";
import { cleanMessageText } from "./agentText";
import { LinkMenu } from "./LinkMenu";
import { bareLinkPath, CANVAS_LINK, classifyLinkTarget, isWorkspacePath, splitHtmlSegments } from "./links";
import { needsRichRendering, parseBlocks, parseInline, type Block, type Inline } from "./markdownBlocks";
import { columnWeights } from "./tableLayout";
import { Tooltip } from "../../shared/ui/Tooltip";

export interface HtmlPreviewDocument {
  id: string;
  sourceMessageId: string;
  title: string;
  html?: string;
  path?: string;
}

/** What the page does with links in agent text; each handler answers whether it took the action. */
export interface MessageTextActions {
  onOpenWorkspaceLink?(path: string): boolean | void;
  onCopyWorkspaceLinkPath?(path: string): boolean | void;
  onOpenWorkspaceLinkFolder?(path: string): void;
  /** Whether a target is a file of the project; no answer when the page cannot tell. */
  isWorkspaceLink?(path: string): boolean | undefined;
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
  if (!needsRichRendering(text)) {
    const lines = text.replace(/[ \t]+$/gm, "").split("\n");
    return (
      <p className="whitespace-pre-wrap">
        {lines.map((line, i) => {
          const path = actions?.onOpenWorkspaceLink ? bareLinkPath(line) : null;
          return (
            <Fragment key={i}>
              {i > 0 ? "\n" : null}
              {path ? <BareLink word={line.trim()} path={path} actions={actions} /> : line}
            </Fragment>
          );
        })}
      </p>
    );
  }
  return <>{parseBlocks(text).map((block, i) => renderBlock(block, i, actions))}</>;
}

function TableBlock({ block, actions }: { block: Extract<Block, { kind: "table" }>; actions?: MessageTextActions }) {
  const weights = columnWeights(block.header, block.rows);
  const total = weights.reduce((a, b) => a + b, 0);
  return (
    <div
      className="max-h-[min(28rem,65vh)] overflow-y-auto rounded-md border border-border [scrollbar-gutter:stable]"
      data-testid="message-table"
    >
      <table className="w-full table-fixed border-collapse text-sm">
        <colgroup>
          {weights.map((w, i) => (
            <col key={i} style={{ width: `${((w / total) * 100).toFixed(3)}%` }} data-weight={w} />
          ))}
        </colgroup>
        <thead className="sticky top-0 bg-background">
          <tr>
            {block.header.map((cell, i) => (
              <th
                key={i}
                className="border-b border-border px-2 py-1 font-semibold [overflow-wrap:anywhere]"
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
                  className="border-b border-border/60 px-2 py-1 align-top [overflow-wrap:anywhere]"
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
        <Tag key={key} className={`${block.ordered ? "list-decimal pl-8" : "list-disc pl-5"} flex flex-col gap-1`}>
          {block.items.map((item, i) => (
            <li key={i}>{renderInline(parseInline(item), actions)}</li>
          ))}
        </Tag>
      );
    }
    case "table":
      return <TableBlock key={key} block={block} actions={actions} />;
    case "paragraph":
      return (
        <p key={key} className="whitespace-pre-wrap">
          {renderInline(parseInline(block.lines.join("\n")), actions)}
        </p>
      );
  }
}

type LinkKind = "web" | "local" | "canvas";

/** A link in agent text: a click goes to the page's handler first; the context menu offers open, copy and folder. */
function MessageLink({
  kind,
  target,
  children,
  actions,
}: {
  kind: LinkKind;
  target: string;
  children: ReactNode;
  actions?: MessageTextActions;
}) {
  const { t } = useTranslation();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const open = (event?: MouseEvent) => {
    if (actions?.onOpenWorkspaceLink?.(target)) {
      event?.preventDefault();
      return;
    }
    if (kind === "web") {
      // A click lets the anchor open it; from the menu it opens the same way.
      if (!event) window.open(target, "_blank", "noopener,noreferrer");
      return;
    }
    event?.preventDefault();
    console.warn("[ChatTranscript] Unhandled local markdown link", target);
  };
  const copy = () => {
    if (actions?.onCopyWorkspaceLinkPath?.(target)) return;
    copyTextToClipboard(target).catch((error: unknown) =>
      console.warn("[ChatTranscript] Failed to copy link path", error),
    );
  };
  const known = actions?.isWorkspaceLink?.(target);
  const folder = actions?.onOpenWorkspaceLinkFolder;
  const entries = [
    { label: t("agent.desktop.workspaceLinkMenuOpen"), onSelect: () => open() },
    { label: t("agent.desktop.workspaceLinkMenuCopyPath"), onSelect: copy },
    {
      label: t("agent.desktop.workspaceLinkMenuOpenFolder"),
      disabled: !folder || kind !== "local" || known === false,
      onSelect: () => folder?.(target),
    },
  ];
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };
  const className = "text-primary underline underline-offset-2 [overflow-wrap:anywhere]";
  return (
    <>
      {kind === "web" ? (
        <a
          href={target}
          target="_blank"
          rel="noopener noreferrer"
          className={className}
          onClick={open}
          onContextMenu={onContextMenu}
        >
          {children}
        </a>
      ) : (
        <button
          type="button"
          className={`${className} text-left`}
          data-testid="workspace-link"
          onClick={open}
          onContextMenu={onContextMenu}
        >
          {children}
        </button>
      )}
      {menu ? <LinkMenu x={menu.x} y={menu.y} entries={entries} onClose={() => setMenu(null)} /> : null}
    </>
  );
}

function BareLink({ word, path, actions }: { word: string; path: string; actions?: MessageTextActions }) {
  const { t } = useTranslation();
  return (
    <Tooltip label={t("agent.desktop.openInSidePanel")}>
      <button
        type="button"
        className="text-primary underline underline-offset-2"
        data-testid="bare-link"
        onClick={() => {
          if (!actions?.onOpenWorkspaceLink?.(path))
            console.warn("[ChatTranscript] Unhandled local markdown link", path);
        }}
      >
        {word}
      </button>
    </Tooltip>
  );
}

const codeClass = "rounded bg-muted px-1 font-mono text-[0.9em]";

function renderInline(parts: Inline[], actions?: MessageTextActions): ReactNode {
  const localAllowed = (path: string) => actions?.isWorkspaceLink?.(path) !== false;
  return parts.map((part, i) => {
    switch (part.kind) {
      case "text":
        return part.text;
      case "code":
        return actions?.onOpenWorkspaceLink && isWorkspacePath(part.text) && localAllowed(part.text) ? (
          <MessageLink key={i} kind="local" target={part.text.replace(/^<|>$/g, "")} actions={actions}>
            <code className={codeClass}>{part.text}</code>
          </MessageLink>
        ) : (
          <code key={i} className={codeClass}>
            {part.text}
          </code>
        );
      case "bold":
        return <strong key={i}>{renderInline(part.children, actions)}</strong>;
      case "canvas":
        return (
          <MessageLink key={i} kind="canvas" target={CANVAS_LINK} actions={actions}>
            {part.label}
          </MessageLink>
        );
      case "bareLink":
        return actions?.onOpenWorkspaceLink ? (
          <BareLink key={i} word={part.word} path={part.path} actions={actions} />
        ) : (
          part.word
        );
      case "link": {
        const target = classifyLinkTarget(part.target);
        if (target.kind === "none" || (target.kind === "local" && !localAllowed(target.path))) return part.label;
        return (
          <MessageLink
            key={i}
            kind={target.kind}
            target={target.kind === "local" ? target.path : target.href}
            actions={actions}
          >
            {part.label}
          </MessageLink>
        );
      }
    }
  });
}
