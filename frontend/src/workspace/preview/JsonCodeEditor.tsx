import { forwardRef, useImperativeHandle, useMemo, useRef, useState, type UIEvent } from "react";
import { formatJsonText } from "../../shared/lib/jsonLayout";
import { tokenizeJsonLine } from "./jsonText";
import { TOKEN_CLASS } from "./tokenClasses";

/**
 * JSON editing in a plain text area laid over a highlighted copy of its text,
 * with line numbers. A value from outside is shown formatted; what the user
 * types is never reformatted under the cursor.
 */
export const JsonCodeEditor = forwardRef<
  HTMLTextAreaElement,
  { label: string; value: string; readOnly: boolean; onChange(text: string): void; className?: string }
>(function JsonCodeEditor({ label, value, readOnly, onChange, className = "" }, ref) {
  const area = useRef<HTMLTextAreaElement>(null);
  useImperativeHandle(ref, () => area.current as HTMLTextAreaElement);
  // The text shown, and the value it came from: a value the editor itself
  // reported is kept as typed; any other value is formatted afresh.
  const [shown, setShown] = useState(() => ({ source: value, text: formatJsonText(value) }));
  let text = shown.text;
  if (shown.source !== value) {
    text = formatJsonText(value);
    setShown({ source: value, text });
  }
  const lines = useMemo(() => text.split(/\r?\n/), [text]);
  const digits = String(lines.length).length;
  const [scroll, setScroll] = useState({ top: 0, left: 0 });

  return (
    <div
      className={`relative flex min-h-0 flex-1 overflow-hidden rounded-md border border-border bg-background font-mono text-xs leading-5 ${className}`}
      data-testid="json-code-editor"
    >
      <div
        aria-hidden="true"
        className="pointer-events-none absolute inset-0 flex"
        style={{ transform: `translateY(${-scroll.top}px)` }}
      >
        <div
          className="shrink-0 select-none border-r border-border bg-muted/40 px-2 py-2 text-right text-muted-foreground"
          style={{ width: `calc(${digits}ch + 1rem)` }}
        >
          {lines.map((_, i) => (
            <div key={i} data-testid="json-code-editor-line-number">
              {i + 1}
            </div>
          ))}
        </div>
        <div className="min-w-0 flex-1 overflow-hidden px-3 py-2">
          <div style={{ transform: `translateX(${-scroll.left}px)` }}>
            {lines.map((line, i) => (
              <div key={i} className="whitespace-pre" data-testid="json-code-editor-line">
                {line === ""
                  ? " "
                  : tokenizeJsonLine(line).map((token, j) => (
                      <span key={j} className={TOKEN_CLASS[token.kind]} data-testid="json-code-editor-token">
                        {token.text}
                      </span>
                    ))}
              </div>
            ))}
          </div>
        </div>
      </div>
      <textarea
        ref={area}
        aria-label={label}
        className="absolute inset-0 resize-none overflow-auto whitespace-pre bg-transparent py-2 pr-3 text-transparent caret-foreground outline-none selection:bg-sky-300/40"
        style={{ paddingLeft: `calc(${digits}ch + 1.75rem)` }}
        spellCheck={false}
        wrap="off"
        readOnly={readOnly}
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setShown({ source: next, text: next });
          onChange(next);
        }}
        onScroll={(event: UIEvent<HTMLTextAreaElement>) =>
          setScroll({ top: event.currentTarget.scrollTop, left: event.currentTarget.scrollLeft })
        }
      />
    </div>
  );
});
