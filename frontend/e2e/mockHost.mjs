// An in-memory native side for page flows that need no real one: the answers
// of the commands the start-up, sign-in and desktop pages call.

export const CN_USER = { username: "mira", nickname: "Mira", region: "CN", memberId: "1001" };

export function createMockHost({ startup = null } = {}) {
  const requests = [];
  let session = null;
  let counter = 0;
  const projects = [];
  const conversations = [];
  const messages = [];
  const now = () => new Date(Date.now() + counter).toISOString();
  const id = (prefix) => `${prefix}-${Date.now()}-${++counter}`;

  const handlers = {
    renderer_health_ping: () => null,
    app_log: () => null,
    set_window_theme: () => null,
    codex_set_ui_language: ({ language }) => (String(language).startsWith("en") ? "en-US" : "zh-CN"),
    startup_resource_status: () => startup ?? { status: "ready", completed: 0, total: 0, error: null, logs: [] },
    startup_resource_retry: () => ({ status: "ready", completed: 3, total: 3, error: null, logs: [] }),
    "plugin:app|version": () => "1.3.4",
    "plugin:window|set_title": () => {
      throw new Error("window.set_title not allowed");
    },
    mirevak_get_base_url: () => "http://127.0.0.1:9",
    mirevak_auth_refresh_session: () => (session ? { token: session.token, userInfo: session.user } : { token: "" }),
    mirevak_auth_login: ({ payload }) => {
      if (payload.password !== "secret-pass") throw new Error("登录失败：用户名或密码错误");
      if (payload.username === "global-user") throw new Error("登录账号区域 EN 与当前发行区域 CN 不一致");
      session = { token: "token-1", user: CN_USER };
      return { token: "token-1", userInfo: CN_USER, memberId: "1001", expiresIn: 3600 };
    },
    mirevak_auth_send_login_sms_code: () => null,
    mirevak_auth_login_phone: ({ payload }) => {
      if (payload.smsCode !== "123456") throw new Error("验证码错误");
      session = { token: "token-2", user: CN_USER };
      return { token: "token-2", userInfo: CN_USER, memberId: "1001", expiresIn: 3600 };
    },
    mirevak_auth_logout: () => {
      session = null;
      return null;
    },
    mirevak_gateway_list_models: () => [
      {
        id: "dev-model",
        modelName: "dev-model",
        displayName: "Dev Model",
        provider: "mirevak-gateway",
        baseUrl: "http://127.0.0.1:9/api/v1",
      },
    ],
    get_settings: () => ({ projects: [] }),
    save_settings: () => null,
    codex_list_skills: () => [],
    project_list_workflow_project_types: () => [],
    project_list: () => projects,
    project_create: ({ name }) => {
      const t = now();
      const project = {
        id: id("project"),
        name,
        path: `/home/mira/MirevakVorn/${name}`,
        createdAt: t,
        updatedAt: t,
        lastOpenedAt: null,
        managed: false,
        projectType: null,
        workflowSkillPath: null,
      };
      projects.unshift(project);
      return project;
    },
    project_list_conversations: ({ projectId, includeArchived }) =>
      conversations.filter((c) => c.projectId === projectId && (includeArchived || !c.archived)),
    conversation_create: ({ projectId, title }) => {
      const t = now();
      const c = {
        id: id("conversation"),
        projectId,
        title: title ?? "New chat",
        createdAt: t,
        updatedAt: t,
        lastMessageAt: null,
        pinned: false,
        archived: false,
        workflowSkillPath: null,
      };
      conversations.push(c);
      return c;
    },
    conversation_update: ({ conversationId, ...patch }) => {
      const c = conversations.find((x) => x.id === conversationId);
      if (!c) throw new Error("会话不存在");
      for (const key of ["title", "pinned", "archived"])
        if (patch[key] !== undefined && patch[key] !== null) c[key] = patch[key];
      c.updatedAt = now();
      return { ...c };
    },
    conversation_delete: ({ conversationId }) => {
      const i = conversations.findIndex((x) => x.id === conversationId);
      if (i >= 0) conversations.splice(i, 1);
      return null;
    },
    conversation_get_draft: () => null,
    conversation_save_draft: () => null,
    conversation_get_latest_task_state: () => null,
    conversation_list_message_page: ({ conversationId }) => {
      const page = messages.filter((m) => m.conversationId === conversationId);
      return { messages: page, beforeCursor: null, hasMore: false, totalCount: page.length };
    },
    // The message is stored; no agent runs it here.
    codex_turn_submit: ({ input }) => {
      const userMessage = {
        id: id("message"),
        conversationId: input.conversationId,
        role: "user",
        content: input.content,
        metadataJson: "{}",
        createdAt: now(),
      };
      messages.push(userMessage);
      return { disposition: "accepted", taskId: id("codex-turn"), userMessage, pendingMessage: null };
    },
    conversation_list_user_prompt_history: () => [],
    codex_chat_once: () => {
      throw new Error("Command codex_chat_once is not available yet");
    },
  };

  return {
    requests,
    handlers,
    /** Answers one page request the way the native side would. */
    answer(request) {
      requests.push(request);
      if (request.cmd === "plugin:event|emit") {
        return { event: { event: request.args.event, payload: request.args.payload ?? null }, ok: null };
      }
      const handler = handlers[request.cmd];
      if (!handler) return { error: `Command ${request.cmd} is not available yet` };
      try {
        return { ok: handler(request.args ?? {}) ?? null };
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
  };
}
