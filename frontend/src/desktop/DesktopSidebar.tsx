import * as Menu from "@radix-ui/react-dropdown-menu";
import {
  Archive,
  CalendarClock,
  ChevronDown,
  ChevronRight,
  Ellipsis,
  Folder,
  FolderPlus,
  MessageSquarePlus,
  Pin,
  Search,
} from "lucide-react";
import { useEffect, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ConversationRecord, ProjectRecord } from "../bridge";
import { Spinner } from "../shared/ui/Spinner";
import { AccountFooter } from "./sidebar/AccountFooter";
import { MENU, MENU_ITEM, ROW } from "./sidebar/menuStyles";
import { useDesktop } from "./DesktopContext";
import { activityTextOf, ageLabelOf, sortByActivityThenTitle } from "../chat/conversationOrder";
import { keepClear } from "../shared/ui/clearCorner";
import { Tooltip } from "../shared/ui/Tooltip";

export const VISIBLE_CONVERSATIONS = 5;

function InlineEdit({
  value,
  onChange,
  onSave,
  onCancel,
  label,
}: {
  value: string;
  onChange(value: string): void;
  onSave(): void;
  onCancel(): void;
  label: string;
}) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onSave();
    } else if (event.key === "Escape") {
      event.preventDefault();
      onCancel();
    }
  };
  return (
    <input
      autoFocus
      aria-label={label}
      className="w-full rounded border border-primary bg-background px-1.5 py-1"
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={onSave}
    />
  );
}

/** The sidebar: new chat and project, pinned conversations, the projects' lists, the archived ones, the account. */
export function DesktopSidebar() {
  const { t } = useTranslation();
  const desktop = useDesktop();
  const {
    listedProjects: projects,
    projects: conversationProjects,
    projectConversations,
    selectedProjectId,
    selectedConversationId,
    runningTasks: runningConversationTasks,
    editing,
    actions,
  } = desktop;
  const onLoadConversationList = actions.loadConversationLists;
  const [projectsOpen, setProjectsOpen] = useState(true);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [showAll, setShowAll] = useState<Record<string, boolean>>({});
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    onLoadConversationList();
  }, [onLoadConversationList]);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (selectedProjectId) setExpanded((e) => (e[selectedProjectId] ? e : { ...e, [selectedProjectId]: true }));
  }, [selectedProjectId]);

  const projectById = new Map(conversationProjects.map((p) => [p.id, p]));
  const all = conversationProjects.flatMap((p) => projectConversations[p.id] ?? []);
  const pinned = sortByActivityThenTitle(all.filter((c) => c.pinned && !c.archived));
  const archived = sortByActivityThenTitle(all.filter((c) => c.archived));

  const meta = (c: ConversationRecord) => {
    if (runningConversationTasks[c.id]) {
      return (
        <span className="flex items-center gap-1 text-primary">
          <Spinner className="size-3" testId="conversation-running-spinner" />
          {t("agent.desktop.taskRunningMeta")}
        </span>
      );
    }
    const age = ageLabelOf(activityTextOf(c), now);
    return age ? t(`agent.desktop.${age.key}`, { count: age.count }) : "";
  };

  const conversationRow = (c: ConversationRecord, testId: string) => {
    const project = projectById.get(c.projectId);
    if (editing.conversation?.id === c.id) {
      return (
        <li key={c.id} className="px-2 py-1">
          <InlineEdit
            label={t("agent.desktop.renameConversation")}
            value={editing.conversation?.title ?? ""}
            onChange={actions.changeConversationTitle}
            onSave={() => actions.saveConversationTitle(c.projectId, c)}
            onCancel={actions.cancelRenameConversation}
          />
        </li>
      );
    }
    const selected = c.id === selectedConversationId;
    return (
      <li key={c.id} data-testid={testId} data-conversation-id={c.id} className="relative">
        <Tooltip label={project ? `${c.title}\n${project.name}` : c.title}>
          <button
            type="button"
            className={`${ROW} pr-8 ${selected ? "bg-accent font-medium" : ""}`}
            aria-current={selected || undefined}
            onClick={() => actions.selectConversation(c.projectId, c.id)}
          >
            <span className="min-w-0 flex-1 truncate">{c.title}</span>
            <span className="agent-text-caption shrink-0 text-muted-foreground group-hover:invisible">{meta(c)}</span>
          </button>
        </Tooltip>
        <Menu.Root>
          <Menu.Trigger
            className="absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded opacity-0 group-hover:opacity-100 hover:bg-background focus-visible:opacity-100 data-[state=open]:opacity-100 [li:hover_&]:opacity-100"
            aria-label={t("agent.desktop.conversationActions", { title: c.title })}
          >
            <Ellipsis className="size-4" />
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content className={MENU} align="end" {...keepClear}>
              <Menu.Item className={MENU_ITEM} onSelect={() => actions.startRenameConversation(c)}>
                {t("agent.desktop.renameConversation")}
              </Menu.Item>
              <Menu.Item className={MENU_ITEM} onSelect={() => actions.toggleConversationPinned(c.projectId, c)}>
                {t(c.pinned ? "agent.desktop.unpinConversation" : "agent.desktop.pinConversation")}
              </Menu.Item>
              <Menu.Item
                className={MENU_ITEM}
                onSelect={() => actions.archiveConversation(c.projectId, c, !c.archived)}
              >
                {t(c.archived ? "agent.desktop.unarchiveConversation" : "agent.desktop.archiveConversation")}
              </Menu.Item>
              <Menu.Item
                className={`${MENU_ITEM} text-destructive`}
                onSelect={() => actions.deleteConversation(c.projectId, c)}
              >
                {t("agent.desktop.deleteConversation")}
              </Menu.Item>
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
      </li>
    );
  };

  const projectRow = (p: ProjectRecord) => {
    const open = !!expanded[p.id];
    const list = (projectConversations[p.id] ?? []).filter((c) => !c.pinned && !c.archived);
    const visible = showAll[p.id] ? list : list.slice(0, VISIBLE_CONVERSATIONS);
    return (
      <li key={p.id} data-testid="project-row" data-project-id={p.id}>
        {editing.project?.id === p.id ? (
          <div className="px-2 py-1">
            <InlineEdit
              label={t("agent.desktop.renameProject")}
              value={editing.project?.name ?? ""}
              onChange={actions.changeProjectName}
              onSave={() => actions.saveProjectName(p)}
              onCancel={actions.cancelRenameProject}
            />
          </div>
        ) : (
          <div className="group flex items-center">
            <Tooltip label={p.path}>
              <button
                type="button"
                className={`${ROW} min-w-0 flex-1 ${p.id === selectedProjectId ? "font-medium" : ""}`}
                aria-expanded={open}
                onClick={() => {
                  setExpanded((e) => ({ ...e, [p.id]: !open }));
                  if (!open) onLoadConversationList();
                }}
              >
                {open ? <ChevronDown className="size-3.5 shrink-0" /> : <ChevronRight className="size-3.5 shrink-0" />}
                <Folder className="size-4 shrink-0 text-muted-foreground" />
                <span className="min-w-0 flex-1 truncate">{p.name}</span>
              </button>
            </Tooltip>
            <Menu.Root>
              <Menu.Trigger
                className="flex size-6 shrink-0 items-center justify-center rounded hover:bg-background"
                aria-label={t("agent.desktop.projectActions", { name: p.name })}
              >
                <Ellipsis className="size-4" />
              </Menu.Trigger>
              <Menu.Portal>
                <Menu.Content className={MENU} align="end" {...keepClear}>
                  <Menu.Item className={MENU_ITEM} onSelect={() => actions.startRenameProject(p)}>
                    {t("agent.desktop.renameProject")}
                  </Menu.Item>
                  <Menu.Item className={MENU_ITEM} onSelect={() => actions.changeProjectDirectory(p)}>
                    {t("agent.desktop.changeProjectDirectory")}
                  </Menu.Item>
                  <Menu.Item className={`${MENU_ITEM} text-destructive`} onSelect={() => actions.deleteProject(p)}>
                    {t("agent.desktop.deleteProject")}
                  </Menu.Item>
                </Menu.Content>
              </Menu.Portal>
            </Menu.Root>
            <button
              type="button"
              className="flex size-6 shrink-0 items-center justify-center rounded hover:bg-background"
              aria-label={t("agent.desktop.newChatInProject", { project: p.name })}
              onClick={() => actions.newChat(p.id)}
            >
              <MessageSquarePlus className="size-4" />
            </button>
          </div>
        )}
        {open ? (
          <ul className="ml-4">
            {visible.map((c) => conversationRow(c, "project-conversation-row"))}
            {list.length > VISIBLE_CONVERSATIONS && !showAll[p.id] ? (
              <li>
                <button
                  type="button"
                  className="agent-text-meta px-2 py-1 text-muted-foreground hover:text-foreground"
                  onClick={() => setShowAll((s) => ({ ...s, [p.id]: true }))}
                >
                  {t("agent.desktop.showMoreConversations")}
                </button>
              </li>
            ) : null}
          </ul>
        ) : null}
      </li>
    );
  };

  return (
    <nav className="flex min-h-0 flex-1 flex-col" data-testid="desktop-sidebar">
      <div className="flex flex-col gap-0.5 px-2">
        <button type="button" className={ROW} onClick={() => actions.newChat()} data-testid="sidebar-new-chat">
          <MessageSquarePlus className="size-4" />
          <span className="sidebar-label">{t("agent.desktop.newChat")}</span>
        </button>
        <button type="button" className={ROW} onClick={actions.addProject} data-testid="sidebar-new-project">
          <FolderPlus className="size-4" />
          <span className="sidebar-label">{t("agent.desktop.newProject")}</span>
        </button>
        <button type="button" className={ROW} onClick={actions.openSearch} data-testid="sidebar-search">
          <Search className="size-4" />
          <span className="sidebar-label">{t("agent.desktop.search")}</span>
        </button>
        <button type="button" className={ROW} onClick={actions.openSchedules} data-testid="sidebar-schedules">
          <CalendarClock className="size-4" />
          <span className="sidebar-label">{t("agent.desktop.schedules")}</span>
        </button>
      </div>
      <div
        className="sidebar-scrollbar-visible mt-2 min-h-0 flex-1 overflow-y-auto px-2"
        data-testid="sidebar-scroll-area"
      >
        {pinned.length > 0 ? (
          <section className="mb-2">
            <h3 className="agent-text-meta flex items-center gap-1 px-2 py-1 text-muted-foreground">
              <Pin className="size-3" />
              {t("agent.desktop.pinnedConversations")}
            </h3>
            <ul>{pinned.map((c) => conversationRow(c, "conversation-list-row"))}</ul>
          </section>
        ) : null}
        <section>
          <button
            type="button"
            className="agent-text-meta flex w-full items-center gap-1 px-2 py-1 text-muted-foreground"
            aria-expanded={projectsOpen}
            onClick={() => setProjectsOpen((v) => !v)}
          >
            {t("agent.desktop.projects")}
          </button>
          {projectsOpen ? <ul>{projects.map(projectRow)}</ul> : null}
        </section>
        <section className="mt-2">
          <button
            type="button"
            className="agent-text-meta flex w-full items-center gap-1 px-2 py-1 text-muted-foreground hover:text-foreground"
            onClick={actions.toggleArchivedConversations}
            data-testid="toggle-archived"
          >
            <Archive className="size-3" />
            {t(
              desktop.archivedVisible
                ? "agent.desktop.hideArchivedConversations"
                : "agent.desktop.showArchivedConversations",
            )}
          </button>
          {desktop.archivedVisible ? (
            archived.length > 0 ? (
              <>
                <h3 className="sr-only">{t("agent.desktop.archivedConversations")}</h3>
                <ul>{archived.map((c) => conversationRow(c, "archived-conversation-row"))}</ul>
              </>
            ) : (
              <p className="agent-text-meta px-2 py-1 text-muted-foreground">
                {t("agent.desktop.archivedConversationsEmpty")}
              </p>
            )
          ) : null}
        </section>
      </div>
      <AccountFooter />
    </nav>
  );
}
