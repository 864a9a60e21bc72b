// Commands typed as the whole prompt. The page handles /help, /model and
// /workspace itself; every other text, other slash commands included, goes
// to the agent as it was typed.
import type { Translate } from "../../shared/lib/textKeys";

export const SLASH_COMMAND_LIST = "/help, /model, /workspace, /compact, /skills, /goal";

export interface SlashCommand {
  name: string;
  args: string;
}

/** A prompt starting with "/" on a single line: the lower-cased name up to white space or "/", and the rest trimmed. */
export function parseSlashCommand(text: string): SlashCommand | null {
  if (!text.startsWith("/") || /[\r\n]/.test(text)) return null;
  const body = text.slice(1);
  const name = /^[^\s/]*/.exec(body)![0];
  return { name: name.toLowerCase(), args: body.slice(name.length).trim() };
}

/**
 * The first candidate whose exact fields equal the query (trimmed, any case),
 * else the shortest-named one whose searched fields contain it.
 */
export function bestMatch<T>(
  candidates: T[],
  query: string,
  fields: (item: T) => { name: string; exact: string[]; partial: string[] },
): T | null {
  const q = query.trim().toLowerCase();
  if (!q) return null;
  const exact = candidates.find((item) => fields(item).exact.some((f) => f.trim().toLowerCase() === q));
  if (exact) return exact;
  let best: T | null = null;
  for (const item of candidates) {
    const { name, partial } = fields(item);
    if (!partial.some((f) => f.toLowerCase().includes(q))) continue;
    if (best === null || name.length < fields(best).name.length) best = item;
  }
  return best;
}

export interface SlashModel {
  id: string;
  name: string;
  description: string;
}

export interface SlashProject {
  id: string;
  name: string;
  path: string;
}

export interface SlashContext<P extends SlashProject> {
  models: SlashModel[];
  projects: P[];
  conversationOpen: boolean;
  t: Translate;
  notify: { info(text: string): void; success(text: string): void; error(text: string): void };
  selectModel(model: SlashModel): void;
  selectProject(project: P): void;
  /** Empties the prompt and saves the empty draft. */
  clearComposer(): void;
}

/** Runs a page-handled command; false when the text is for the agent. */
export function runSlashCommand<P extends SlashProject>(text: string, ctx: SlashContext<P>): boolean {
  const command = parseSlashCommand(text);
  if (!command) return false;
  const { t, notify } = ctx;
  switch (command.name) {
    case "help":
      notify.info(t("agent.desktop.slash.help", { commands: SLASH_COMMAND_LIST }));
      ctx.clearComposer();
      return true;
    case "model": {
      if (!command.args) {
        notify.info(t("agent.desktop.slash.modelUsage"));
        return true;
      }
      const model = bestMatch(ctx.models, command.args, (m) => ({
        name: m.name,
        exact: [m.id, m.name],
        partial: [m.id, m.name, m.description],
      }));
      if (!model) {
        notify.error(t("agent.desktop.slash.modelNotFound", { query: command.args }));
        return true;
      }
      ctx.selectModel(model);
      notify.success(t("agent.desktop.slash.modelSwitched", { model: model.name }));
      ctx.clearComposer();
      return true;
    }
    case "workspace": {
      if (ctx.conversationOpen) {
        notify.info(t("agent.desktop.slash.workspaceLocked"));
        ctx.clearComposer();
        return true;
      }
      if (!command.args) {
        notify.info(t("agent.desktop.slash.workspaceUsage"));
        return true;
      }
      const project = bestMatch(ctx.projects, command.args, (p) => ({
        name: p.name,
        exact: [p.id, p.name, p.path],
        partial: [p.id, p.name, p.path],
      }));
      if (!project) {
        notify.error(t("agent.desktop.slash.workspaceNotFound", { query: command.args }));
        return true;
      }
      ctx.clearComposer();
      ctx.selectProject(project);
      notify.success(t("agent.desktop.slash.workspaceSwitched", { project: project.name }));
      return true;
    }
    default:
      return false;
  }
}
