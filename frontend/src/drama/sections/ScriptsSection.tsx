import { useTranslation } from "react-i18next";
import { fileNameOf } from "../../shared/lib/projectPath";
import { Collapsible, FileButton } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k } from "../../locales";

export function ScriptsSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const { sourceScripts, scriptParts } = ctx.panel.model;
  if (ctx.indexLoading && sourceScripts.length === 0 && scriptParts.length === 0)
    return <p className="agent-text-meta text-muted-foreground">{t("common.loading")}</p>;
  const count = (n: number) => (n === 0 ? t(k("scriptFileNone")) : t(k("scriptFileCount"), { count: n }));
  return (
    <Collapsible
      disabled={sourceScripts.length + scriptParts.length === 0}
      toggleLabel={{ expand: t(k("expandScriptParts")), collapse: t(k("collapseScriptParts")) }}
      summary={`${t(k("sourceScriptInlineLabel"))} ${count(sourceScripts.length)} · ${t(k("scriptPartsInlineLabel"))} ${count(scriptParts.length)}`}
    >
      {[...sourceScripts, ...scriptParts].map((entry) => (
        <FileButton
          key={entry.path}
          label={fileNameOf(entry.path)}
          title={entry.path}
          onOpen={() => ctx.onOpenWorkspacePath(entry.path)}
        />
      ))}
    </Collapsible>
  );
}
