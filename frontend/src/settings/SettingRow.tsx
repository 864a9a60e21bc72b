import type { ReactNode } from "react";

/** One setting: its title and description on the left, its control on the right. */
export function SettingRow({
  title,
  description,
  children,
  testId,
}: {
  title: string;
  description?: ReactNode;
  children?: ReactNode;
  testId?: string;
}) {
  return (
    <div className="flex items-center gap-4 py-3" data-testid={testId}>
      <div className="min-w-0 flex-1">
        <div className="font-medium">{title}</div>
        {description ? (
          <div className="agent-text-meta mt-0.5 break-words text-muted-foreground">{description}</div>
        ) : null}
      </div>
      {children}
    </div>
  );
}

/** A group of settings under an optional heading. */
export function SettingGroup({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="mb-4">
      {title ? (
        <h4 className="agent-text-meta mb-1 font-semibold tracking-wide text-muted-foreground uppercase">{title}</h4>
      ) : null}
      <div className="divide-y divide-border rounded-lg border border-border px-4">{children}</div>
    </section>
  );
}

export const OUTLINE_BUTTON =
  "shrink-0 rounded-md border border-border px-3 py-1.5 hover:bg-accent disabled:cursor-not-allowed disabled:opacity-50";
