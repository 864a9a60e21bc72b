import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry } from "../../bridge";
import { FileButton } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k } from "../../locales";

/** An artifact of a conversation, as the desktop lists them. */
export interface ConversationArtifactItem {
  id: string;
  label: string;
  path: string;
}

function Figure({ value, label }: { value: number; label: string }) {
  return (
    <div className="rounded bg-muted px-2 py-1 text-center">
      <div className="font-medium tabular-nums">{value}</div>
      <div className="agent-text-meta leading-tight break-words text-muted-foreground">{label}</div>
    </div>
  );
}

export function ArtifactsSection({
  ctx,
  conversationArtifacts,
  onOpenArtifact,
}: {
  ctx: SectionContext;
  conversationArtifacts: ConversationArtifactItem[];
  onOpenArtifact?(artifact: ConversationArtifactItem): void;
}) {
  const { t } = useTranslation();
  const { projectArtifacts, projectArtifactRelationships } = ctx.panel.documents;
  const rows: ReactNode[] = projectArtifacts.slice(0, 6).map((a) => {
    const where = [a.episode, a.sceneId, a.groupId].filter(Boolean).join(" · ");
    return (
      <div key={a.id} className="flex flex-col gap-0.5 rounded border border-border px-1.5 py-1">
        <div className="flex items-center gap-1">
          <span className="min-w-0 flex-1 truncate">{a.label}</span>
          {a.kind ? <span className="rounded bg-muted px-1 text-xs">{a.kind}</span> : null}
          {a.status ? <span className="agent-text-meta text-muted-foreground">{a.status}</span> : null}
        </div>
        {where ? <span className="agent-text-meta text-muted-foreground">{where}</span> : null}
        {a.path ? <FileButton label={a.path} onOpen={() => ctx.onOpenWorkspacePath(a.path)} /> : null}
      </div>
    );
  });
  return (
    <>
      <div className="grid grid-cols-3 gap-1">
        <Figure value={projectArtifacts.length} label={t(k("projectArtifacts"))} />
        <Figure value={projectArtifactRelationships.length} label={t(k("projectArtifactRelations"))} />
        <Figure value={conversationArtifacts.length} label={t(k("artifactConversationCount"))} />
      </div>
      {rows}
      {projectArtifactRelationships.slice(0, 4).map((r) => (
        <p key={r.id} className="agent-text-meta truncate text-muted-foreground">
          {r.kind ? `${r.kind} · ` : ""}
          {r.from} {"->"} {r.to}
        </p>
      ))}
      {conversationArtifacts.length === 0 ? (
        <p className="agent-text-meta text-muted-foreground">{t(k("noArtifacts"))}</p>
      ) : (
        conversationArtifacts
          .slice(0, 8)
          .map((a) => <FileButton key={a.id} label={a.label} title={a.path} onOpen={() => onOpenArtifact?.(a)} />)
      )}
    </>
  );
}

export function CustomSection({ ctx, entries }: { ctx: SectionContext; entries: WorkspaceEntry[] }) {
  const { t } = useTranslation();
  if (entries.length === 0)
    return (
      <p className="agent-text-meta text-muted-foreground">
        {ctx.indexLoading ? t("common.loading") : t(k("customSectionEmpty"))}
      </p>
    );
  return (
    <>
      {entries.slice(0, 12).map((entry) => (
        <FileButton
          key={entry.path}
          label={entry.name === entry.path ? entry.name : `${entry.name} · ${entry.path}`}
          title={entry.path}
          onOpen={() => (entry.isDir ? ctx.onOpenEntry(entry) : ctx.onOpenWorkspacePath(entry.path))}
        />
      ))}
    </>
  );
}
