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
  User,
} from "lucide-react";
import { useEffect, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ConversationRecord, ProjectRecord } from "../bridge";
import type { Theme } from "../shared/theme/ThemeProvider";
import type { UiLanguage } from "../locales";
import { Spinner } from "../shared/ui/Spinner";
import { activityTextOf, ageLabelOf, sortByActivityThenTitle } from "../chat/conversationOrder";

export const VISIBLE_CONVERSATIONS = 5;

export interface DesktopSidebarProps {
  projects: ProjectRecord[];
  conversationProjects: ProjectRecord[];
  selectedProjectId: string | null;
  selectedConversationId: string | null;
  projectConversations: Record<string, ConversationRecord[] | undefined>;
  runningConversationTasks: Record<string, string>;
  archivedConversationsVisible: boolean;
  editingProjectId: string | null;
  editingProjectName: string;
  editingConversationId: string | null;
  editingConversationTitle: string;
  isProjectSaving: boolean;
  accountName: string;
  accountInitial: string;
  creditBalanceLabel: string;
  inlineCreditAmount: number | null;
  inlineCreditBalanceLabel: string;
  inlineCreditUsesParentAccount: boolean;
  frozenCreditBalanceLabel: string | null;
  hasParentAccount: boolean;
  parentAccountName: string | null;
  parentCreditBalanceLabel: string;
  onRefreshAccountCredits(): Promise<unknown>;
  /** An update is offered (and can be installed). */
  hasUpdate?: boolean;
  canInstallUpdate?: boolean;
  isCheckingUpdate?: boolean;
  isInstallingUpdate?: boolean;
  onInstallUpdate?(): void;
  theme: Theme;
  uiLanguage: UiLanguage;
  onOpenSearch(): void;
  onOpenSchedules(): void;
  onNewChat(projectId?: string): void;
  onAddProject(): void;
  onLoadConversationList(): void;
  onProjectNameChange(name: string): void;
  onSaveProjectName(project: ProjectRecord): void;
  onCancelRenameProject(): void;
  onStartRenameProject(project: ProjectRecord): void;
  onChangeProjectDirectory(project: ProjectRecord): void;
  onDeleteProject(project: ProjectRecord): void;
  onSelectConversation(projectId: string, conversationId: string): void;
  onConversationTitleChange(title: string): void;
  onSaveConversationTitle(projectId: string, conversation: ConversationRecord): void;
  onCancelRenameConversation(): void;
  onStartRenameConversation(conversation: ConversationRecord): void;
  onToggleConversationPinned(projectId: string, conversation: ConversationRecord): void;
  onArchiveConversation(projectId: string, conversation: ConversationRecord, archived: boolean): void;
  onDeleteConversation(projectId: string, conversation: ConversationRecord): void;
  onToggleArchivedConversations(): void;
  onNavigateSettings(): void;
  onNavigateAbout(): void;
  onCheckUpdate(): void;
  onThemeChange(theme: Theme, event: MouseEvent): void;
  onUiLanguageChange(language: UiLanguage): void;
  onSignOut(): void;
}

const ROW = "group flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent";
const MENU = "z-50 min-w-40 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md";
const MENU_ITEM =
  "flex cursor-default items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-accent";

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

export function DesktopSidebar(props: DesktopSidebarProps) {
  const { t } = useTranslation();
  const {
    projects,
    conversationProjects,
    projectConversations,
    selectedProjectId,
    selectedConversationId,
    runningConversationTasks,
    onLoadConversationList,
  } = props;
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
    if (props.editingConversationId === c.id) {
      return (
        <li key={c.id} className="px-2 py-1">
          <InlineEdit
            label={t("agent.desktop.renameConversation")}
            value={props.editingConversationTitle}
            onChange={props.onConversationTitleChange}
            onSave={() => props.onSaveConversationTitle(c.projectId, c)}
            onCancel={props.onCancelRenameConversation}
          />
        </li>
      );
    }
    const selected = c.id === selectedConversationId;
    return (
      <li key={c.id} data-testid={testId} data-conversation-id={c.id} className="relative">
        <button
          type="button"
          className={`${ROW} pr-8 ${selected ? "bg-accent font-medium" : ""}`}
          title={project ? `${c.title}\n${project.name}` : c.title}
          aria-current={selected || undefined}
          onClick={() => props.onSelectConversation(c.projectId, c.id)}
        >
          <span className="min-w-0 flex-1 truncate">{c.title}</span>
          <span className="agent-text-caption shrink-0 text-muted-foreground group-hover:invisible">{meta(c)}</span>
        </button>
        <Menu.Root>
          <Menu.Trigger
            className="absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded opacity-0 group-hover:opacity-100 hover:bg-background focus-visible:opacity-100 data-[state=open]:opacity-100 [li:hover_&]:opacity-100"
            aria-label={t("agent.desktop.conversationActions", { title: c.title })}
          >
            <Ellipsis className="size-4" />
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content className={MENU} align="end">
              <Menu.Item className={MENU_ITEM} onSelect={() => props.onStartRenameConversation(c)}>
                {t("agent.desktop.renameConversation")}
              </Menu.Item>
              <Menu.Item className={MENU_ITEM} onSelect={() => props.onToggleConversationPinned(c.projectId, c)}>
                {t(c.pinned ? "agent.desktop.unpinConversation" : "agent.desktop.pinConversation")}
              </Menu.Item>
              <Menu.Item
                className={MENU_ITEM}
                onSelect={() => props.onArchiveConversation(c.projectId, c, !c.archived)}
              >
                {t(c.archived ? "agent.desktop.unarchiveConversation" : "agent.desktop.archiveConversation")}
              </Menu.Item>
              <Menu.Item
                className={`${MENU_ITEM} text-destructive`}
                onSelect={() => props.onDeleteConversation(c.projectId, c)}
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
        {props.editingProjectId === p.id ? (
          <div className="px-2 py-1">
            <InlineEdit
              label={t("agent.desktop.renameProject")}
              value={props.editingProjectName}
              onChange={props.onProjectNameChange}
              onSave={() => props.onSaveProjectName(p)}
              onCancel={props.onCancelRenameProject}
            />
          </div>
        ) : (
          <div className="group flex items-center">
            <button
              type="button"
              className={`${ROW} min-w-0 flex-1 ${p.id === selectedProjectId ? "font-medium" : ""}`}
              aria-expanded={open}
              title={p.path}
              onClick={() => {
                setExpanded((e) => ({ ...e, [p.id]: !open }));
                if (!open) onLoadConversationList();
              }}
            >
              {open ? <ChevronDown className="size-3.5 shrink-0" /> : <ChevronRight className="size-3.5 shrink-0" />}
              <Folder className="size-4 shrink-0 text-muted-foreground" />
              <span className="min-w-0 flex-1 truncate">{p.name}</span>
            </button>
            <Menu.Root>
              <Menu.Trigger
                className="flex size-6 shrink-0 items-center justify-center rounded hover:bg-background"
                aria-label={t("agent.desktop.projectActions", { name: p.name })}
              >
                <Ellipsis className="size-4" />
              </Menu.Trigger>
              <Menu.Portal>
                <Menu.Content className={MENU} align="end">
                  <Menu.Item className={MENU_ITEM} onSelect={() => props.onStartRenameProject(p)}>
                    {t("agent.desktop.renameProject")}
                  </Menu.Item>
                  <Menu.Item className={MENU_ITEM} onSelect={() => props.onChangeProjectDirectory(p)}>
                    {t("agent.desktop.changeProjectDirectory")}
                  </Menu.Item>
                  <Menu.Item className={`${MENU_ITEM} text-destructive`} onSelect={() => props.onDeleteProject(p)}>
                    {t("agent.desktop.deleteProject")}
                  </Menu.Item>
                </Menu.Content>
              </Menu.Portal>
            </Menu.Root>
            <button
              type="button"
              className="flex size-6 shrink-0 items-center justify-center rounded hover:bg-background"
              aria-label={t("agent.desktop.newChatInProject", { project: p.name })}
              onClick={() => props.onNewChat(p.id)}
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
        <button type="button" className={ROW} onClick={() => props.onNewChat()} data-testid="sidebar-new-chat">
          <MessageSquarePlus className="size-4" />
          {t("agent.desktop.newChat")}
        </button>
        <button
          type="button"
          className={ROW}
          disabled={props.isProjectSaving}
          onClick={props.onAddProject}
          data-testid="sidebar-new-project"
        >
          {props.isProjectSaving ? <Spinner /> : <FolderPlus className="size-4" />}
          {t("agent.desktop.newProject")}
        </button>
        <button type="button" className={ROW} onClick={props.onOpenSearch}>
          <Search className="size-4" />
          {t("agent.desktop.search")}
        </button>
        <button type="button" className={ROW} onClick={props.onOpenSchedules}>
          <CalendarClock className="size-4" />
          {t("agent.desktop.schedules")}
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
            onClick={props.onToggleArchivedConversations}
            data-testid="toggle-archived"
          >
            <Archive className="size-3" />
            {t(
              props.archivedConversationsVisible
                ? "agent.desktop.hideArchivedConversations"
                : "agent.desktop.showArchivedConversations",
            )}
          </button>
          {props.archivedConversationsVisible ? (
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
      <AccountFooter {...props} />
    </nav>
  );
}

function AccountFooter(props: DesktopSidebarProps) {
  const { t } = useTranslation();
  const { accountName, accountInitial, theme, uiLanguage } = props;
  const [open, setOpen] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const segmented = (active: boolean) =>
    `flex-1 rounded px-2 py-0.5 ${active ? "bg-background shadow-sm" : "text-muted-foreground"}`;
  const frozenLine = props.frozenCreditBalanceLabel
    ? t("agent.desktop.frozenCreditsInline", { value: props.frozenCreditBalanceLabel })
    : null;
  const inline = props.inlineCreditAmount;
  const inlineLine =
    inline !== null && inline < 1000
      ? t(
          props.inlineCreditUsesParentAccount
            ? "agent.desktop.parentAccountInlineCredits"
            : "agent.desktop.accountInlineCredits",
          { value: props.inlineCreditBalanceLabel },
        )
      : null;
  const tooltip = [accountName, frozenLine, inlineLine, props.hasUpdate ? t("app.updateAvailable") : null]
    .filter(Boolean)
    .join(" · ");
  const updateBusy = Boolean(props.isCheckingUpdate || props.isInstallingUpdate);
  // The menu opens after a refresh of stale credits, also when the refresh fails.
  const onOpenChange = async (next: boolean) => {
    if (!next) {
      setOpen(false);
      return;
    }
    if (refreshing) return;
    setRefreshing(true);
    try {
      await props.onRefreshAccountCredits();
    } catch {
      // The menu shows what is known.
    } finally {
      setRefreshing(false);
      setOpen(true);
    }
  };
  return (
    <div className="flex items-center gap-1 border-t border-border-subtle p-2">
      <Menu.Root open={open} onOpenChange={(next) => void onOpenChange(next)}>
        <Menu.Trigger className={`${ROW} no-drag`} data-testid="account-button" title={tooltip}>
          <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground">
            {accountInitial === "?" ? <User className="size-4" /> : accountInitial}
          </span>
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="truncate">{accountName}</span>
            {frozenLine ? (
              <span className="agent-text-caption truncate text-muted-foreground">{frozenLine}</span>
            ) : null}
            {inlineLine ? (
              <span
                className={`agent-text-caption truncate ${inline !== null && inline <= 500 ? "account-credit-nudge text-amber-600" : "text-muted-foreground"}`}
                data-testid="account-inline-credits"
              >
                {inlineLine}
              </span>
            ) : null}
          </span>
          {refreshing ? <Spinner className="size-3" /> : null}
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className={`${MENU} w-60`} side="top" align="start">
            <Menu.Label className="flex items-center gap-2 px-2 py-1.5 font-medium">{accountName}</Menu.Label>
            <Menu.Separator className="my-1 h-px bg-border" />
            <div
              className="px-2 py-1.5"
              title={t("agent.settings.account.creditDetailsTitle")}
              data-testid="account-credits"
            >
              <div>{t("agent.desktop.credits", { value: props.creditBalanceLabel })}</div>
              {!props.hasParentAccount && frozenLine ? (
                <div className="agent-text-caption text-muted-foreground">{frozenLine}</div>
              ) : null}
            </div>
            {props.hasParentAccount ? (
              <div className="agent-text-meta px-2 py-1.5 text-muted-foreground">
                <div>
                  {props.parentAccountName
                    ? t("agent.desktop.parentAccountNameLine", { name: props.parentAccountName })
                    : t("agent.desktop.parentAccount")}
                </div>
                <div>{t("agent.desktop.parentCreditLine", { value: props.parentCreditBalanceLabel })}</div>
                {frozenLine ? <div>{frozenLine}</div> : null}
              </div>
            ) : null}
            <Menu.Separator className="my-1 h-px bg-border" />
            <Menu.Item className={MENU_ITEM} onSelect={props.onNavigateSettings}>
              {t("agent.desktop.openSettings")}
            </Menu.Item>
            <div className="flex items-center justify-between gap-2 px-2 py-1.5">
              <span>{t("agent.desktop.appearance")}</span>
              <span className="flex rounded bg-muted p-0.5">
                <button
                  type="button"
                  className={segmented(theme === "light")}
                  onClick={(e) => props.onThemeChange("light", e)}
                >
                  {t("settings.themeLight")}
                </button>
                <button
                  type="button"
                  className={segmented(theme === "dark")}
                  onClick={(e) => props.onThemeChange("dark", e)}
                >
                  {t("settings.themeDark")}
                </button>
              </span>
            </div>
            <div className="flex items-center justify-between gap-2 px-2 py-1.5">
              <span>{t("agent.desktop.language")}</span>
              <span className="flex rounded bg-muted p-0.5">
                <button
                  type="button"
                  className={segmented(uiLanguage === "zh")}
                  onClick={() => props.onUiLanguageChange("zh")}
                  data-testid="language-zh"
                >
                  {t("agent.desktop.languageChinese")}
                </button>
                <button
                  type="button"
                  className={segmented(uiLanguage === "en")}
                  onClick={() => props.onUiLanguageChange("en")}
                  data-testid="language-en"
                >
                  {t("agent.desktop.languageEnglish")}
                </button>
              </span>
            </div>
            <Menu.Item className={MENU_ITEM}>{t("agent.desktop.helpFeedback")}</Menu.Item>
            <Menu.Item
              className={`${MENU_ITEM} ${props.hasUpdate ? "text-amber-600" : ""}`}
              onSelect={props.onCheckUpdate}
              disabled={updateBusy}
              data-testid="check-updates"
            >
              {t(props.hasUpdate ? "app.updateAvailable" : "app.checkUpdates")}
            </Menu.Item>
            <Menu.Item className={MENU_ITEM} onSelect={props.onNavigateAbout}>
              {t("common.about")}
            </Menu.Item>
            <Menu.Separator className="my-1 h-px bg-border" />
            <Menu.Item className={MENU_ITEM} onSelect={props.onSignOut} data-testid="sign-out">
              {t("agent.desktop.signOut")}
            </Menu.Item>
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      {props.hasUpdate ? (
        <button
          type="button"
          className="no-drag flex shrink-0 items-center gap-1 rounded-md bg-primary px-2 py-1 text-xs text-primary-foreground disabled:opacity-50"
          disabled={!props.canInstallUpdate || updateBusy}
          onClick={() => props.onInstallUpdate?.()}
          data-testid="install-update"
        >
          {updateBusy ? <Spinner className="size-3" /> : null}
          {t("agent.desktop.updateVersion")}
        </button>
      ) : null}
    </div>
  );
}
