// The native side refuses in its own words (Chinese, the words its logs keep
// too). Every refusal it may answer is listed in its command schema; the page
// shows each in the page's language: the known text, wherever it stands in a
// message, with the kind word before it and the English gloss after it that
// some refusals carry, is replaced by its text in the page's tree, and kind
// words before other texts are named in the page's language too. Anything
// else (a cause from the system, a name) is shown as the native side said
// it. Decisions read the native text itself (errorMessageOf), never this.
import { errorMessageOf } from "../../bridge";
import type { TextKey, Translate } from "./textKeys";
import { UnreadableFileError } from "./textFile";

const INVALID_INPUT = "无效输入";
// The full-width colon some refusals put before their cause.
const WIDE_COLON = "：";

/** Every refusal of the native side (its command schema's list) and its text key. */
export const NATIVE_REFUSALS: ReadonlyArray<readonly [native: string, key: TextKey]> = [
  // The kind words an error's text starts with.
  ["配置错误", "errors.native.configError"],
  [INVALID_INPUT, "errors.native.invalidInput"],
  ["IO 错误", "errors.native.io"],
  ["JSON 解析错误", "errors.native.jsonParse"],
  ["JSON 序列化失败", "errors.native.jsonSerialize"],
  ["SQLite 错误", "errors.native.sqlite"],
  ["锁获取失败", "errors.native.lock"],
  // Paths and files inside a project.
  ["路径必须位于项目目录内", "errors.native.outsideProject"],
  ["路径不能包含空字符", "errors.native.nulInPath"],
  ["文件夹的位置已被同名文件占用", "errors.native.folderBlocked"],
  ["文件已存在，未覆盖", "errors.native.fileExists"],
  ["文件在读取后已被修改，未覆盖", "errors.native.fileChanged"],
  ["路径上的文件夹正被其他程序替换，未写入", "errors.native.folderChanged"],
  ["文件正被其他程序写入，未覆盖", "errors.native.fileBusy"],
  // Projects.
  ["项目不存在", "errors.native.projectMissing"],
  ["项目路径必须是绝对路径", "errors.native.projectPathNotAbsolute"],
  ["项目路径不是已存在的目录", "errors.native.projectPathNotFolder"],
  ["不能把文件系统根目录添加为项目", "errors.native.projectAtRoot"],
  ["无法创建唯一的托管项目目录", "errors.native.noManagedFolder"],
  ["生成随机数失败", "errors.native.randomFailed"],
  ["Git 输出不是 UTF-8 文本", "errors.native.gitNotUtf8"],
  // Reading files.
  ["文件路径不能为空", "errors.native.filePathEmpty"],
  ["文件正被其他程序占用，未读取", "errors.native.fileInUse"],
  ["路径不是文件", "errors.native.notAFile"],
  ["路径不是目录", "errors.native.notAFolder"],
  ["文件过大，无法预览", "errors.native.tooLarge"],
  ["项目文档超过 32 MiB，无法读取", "errors.native.documentTooLarge"],
  ["二进制文件无法预览", "errors.native.binaryFile"],
  ["文件不是 UTF-8 文本", "errors.native.notUtf8"],
  ["DOCX 文件无法打开", "errors.native.docxUnopenable"],
  ["DOCX 文件缺少正文内容", "errors.native.docxNoBody"],
  ["DOCX 正文不是 UTF-8 XML", "errors.native.docxBodyNotUtf8"],
  ["DOCX 正文 XML 解析失败", "errors.native.docxBodyUnparsable"],
  // Writing and importing files.
  ["DOCX 预览不可直接保存，请用系统应用编辑", "errors.native.docxNotSaved"],
  ["视频分组方案必须通过受控保存器保存", "errors.native.groupingPlanGuarded"],
  ["文件名不能为空", "errors.native.nameEmpty"],
  ["文件名不能包含路径", "errors.native.nameHasPath"],
  ["附件内容不是有效的 base64", "errors.native.base64Invalid"],
  ["只能导入文件", "errors.native.importOnlyFiles"],
  ["不能导入配置目录中的文件", "errors.native.importConfigFile"],
  ["目标路径不是目录", "errors.native.targetNotAFolder"],
  // Opening with the system, admitting media.
  ["打开项目文件夹失败", "errors.native.openProjectFolderFailed"],
  ["打开文件失败", "errors.native.openFileFailed"],
  ["打开文件夹失败", "errors.native.openFolderFailed"],
  ["授权本地媒体文件失败", "errors.native.grantFailed"],
  ["不是媒体文件", "errors.native.notMedia"],
  ["不能授权配置目录中的文件", "errors.native.grantConfigFile"],
  ["文件不在项目目录或录屏目录内", "errors.native.grantOutside"],
  // The application: settings, the agent's turn slots, the window, diagnostics.
  ["启用开机自启失败", "errors.native.enableAutoLaunchFailed"],
  ["禁用开机自启失败", "errors.native.disableAutoLaunchFailed"],
  ["检查开机自启状态失败", "errors.native.checkAutoLaunchFailed"],
  ["获取开机自启状态失败", "errors.native.queryAutoLaunchFailed"],
  ["无法获取应用路径", "errors.native.noAppPath"],
  ["创建开机自启项失败", "errors.native.createAutoLaunchFailed"],
  ["模型提供商不能为空", "errors.native.providerEmpty"],
  ["API Key 不能为空", "errors.native.apiKeyEmpty"],
  ["基础 URL 不能为空", "errors.native.baseUrlEmpty"],
  ["模型名称不能为空", "errors.native.modelNameEmpty"],
  ["模型 ID 不能为空", "errors.native.modelIdEmpty"],
  ["新旧工作目录不能互为父子目录", "errors.native.workspaceNested"],
  ["新工作目录已存在同名内容", "errors.native.workspaceNameTaken"],
  ["当前工作目录不是目录", "errors.native.workspaceNotFolder"],
  ["工作目录必须是绝对路径", "errors.native.workspaceNotAbsolute"],
  ["工作目录不能指向已有文件", "errors.native.workspaceIsFile"],
  ["回滚工作目录失败，原路径已存在", "errors.native.workspaceRollbackBlocked"],
  ["拒绝清理非 MirevakVorn 管理的并发目录", "errors.native.foreignSlotFolder"],
  ["创建全局并发根目录失败", "errors.native.createSlotRootFailed"],
  ["创建全局并发实例目录失败", "errors.native.createSlotFolderFailed"],
  ["随机目录连续冲突", "errors.native.slotFolderCollisions"],
  ["解析全局并发根目录失败", "errors.native.resolveSlotRootFailed"],
  ["解析全局并发实例目录失败", "errors.native.resolveSlotFolderFailed"],
  ["清理全局并发实例目录失败", "errors.native.removeSlotFolderFailed"],
  ["剪贴板任务执行失败", "errors.native.clipboardTaskFailed"],
  ["写入系统剪贴板失败", "errors.native.clipboardWriteFailed"],
  ["打开链接失败", "errors.native.openLinkFailed"],
  ["设置主题失败", "errors.native.setThemeFailed"],
  ["打开更新页面失败", "errors.native.openUpdatePageFailed"],
  ["本地数据库无法打开，会话数据暂不可用（请修复或移走数据库文件后重启）", "errors.native.storeUnavailable"],
  ["创建日志目录失败", "errors.native.createLogFolderFailed"],
  ["打开日志目录失败", "errors.native.openLogFolderFailed"],
  ["读取日志文件失败", "errors.native.readLogFileFailed"],
  ["复制日志文件失败", "errors.native.copyLogFileFailed"],
  ["创建日志压缩包失败", "errors.native.createLogArchiveFailed"],
  ["写入日志压缩包失败", "errors.native.writeLogArchiveFailed"],
  ["完成日志压缩包失败", "errors.native.finishLogArchiveFailed"],
  ["日志压缩任务执行失败", "errors.native.logArchiveTaskFailed"],
  ["写入会话上报压缩包失败", "errors.native.writeReportArchiveFailed"],
  ["会话上报日志打包任务执行失败", "errors.native.reportTaskFailed"],
  ["创建会话上报压缩包失败", "errors.native.createReportArchiveFailed"],
  ["序列化会话上报内容失败", "errors.native.serializeReportFailed"],
  ["完成会话上报压缩包失败", "errors.native.finishReportArchiveFailed"],
  ["错误描述不能为空", "errors.native.issueSummaryEmpty"],
  ["日志压缩包不存在", "errors.native.logArchiveMissing"],
  ["日志文件必须是 ZIP 格式", "errors.native.logArchiveNotZip"],
  ["日志文件名不能为空", "errors.native.logArchiveNameEmpty"],
  ["日志文件大小不能超过50MB", "errors.native.logArchiveTooLarge"],
  ["读取错误日志上传响应失败", "errors.native.readUploadResponseFailed"],
  ["解析错误日志上传响应失败", "errors.native.parseUploadResponseFailed"],
  ["错误日志上传失败", "errors.native.uploadFailed"],
  // Window recordings.
  ["X11 capture 失败", "errors.native.captureFailed"],
  ["读取录屏帧失败", "errors.native.readFrameFailed"],
  ["读取窗口尺寸失败", "errors.native.readWindowSizeFailed"],
  ["MirevakVorn 窗口尺寸无效", "errors.native.windowSizeInvalid"],
  ["读取 MirevakVorn 窗口句柄失败", "errors.native.readWindowHandleFailed"],
  ["初始化视频编码器失败", "errors.native.encoderInitFailed"],
  ["录屏编码器不可用", "errors.native.encoderUnavailable"],
  ["写入录屏帧失败", "errors.native.writeFrameFailed"],
  ["保存录屏文件失败", "errors.native.saveRecordingFailed"],
  ["窗口关闭时保存录屏失败", "errors.native.saveOnCloseFailed"],
  ["发布录屏文件失败", "errors.native.publishRecordingFailed"],
  ["录屏线程异常退出", "errors.native.recordingThreadAborted"],
  ["创建录屏线程失败", "errors.native.recordingThreadCreateFailed"],
  ["录屏线程未能启动", "errors.native.recordingThreadNotStarted"],
  ["录屏线程未能及时结束", "errors.native.recordingThreadNotEnded"],
  ["无法确定录屏保存目录", "errors.native.noRecordingFolder"],
  ["创建录屏保存目录失败", "errors.native.createRecordingFolderFailed"],
  ["打开录屏保存目录失败", "errors.native.openRecordingFolderFailed"],
  // Scheduled tasks.
  ["定时任务选择的网关模型不可用", "errors.native.scheduleModelUnavailable"],
  ["默认网关没有可用模型", "errors.native.noDefaultModel"],
  ["默认网关模型配置不完整", "errors.native.defaultModelIncomplete"],
  ["读取默认网关模型失败", "errors.native.readModelsFailed"],
  ["定时任务下次执行时间无效", "errors.native.nextRunInvalid"],
  ["Codex 任务未成功完成", "errors.native.turnNotCompleted"],
  ["定时任务执行已中断", "errors.native.runInterrupted"],
  ["定时任务执行超过 30 分钟未完成", "errors.native.runStale"],
  ["定时任务不存在", "errors.native.scheduledTaskMissing"],
  ["新的定时任务会话未能立即启动", "errors.native.scheduleSessionNotStarted"],
  ["定时任务提交状态无效", "errors.native.scheduleSubmitInvalid"],
  ["定时任务运行不存在", "errors.native.scheduledRunMissing"],
  ["启动定时任务执行失败", "errors.native.scheduledRunStartFailed"],
  // Workflows: their scripts, canvas actions and supplementary shots.
  ["无法读取资源目录", "errors.native.noResourceDir"],
  ["中项目类型", "errors.native.projectTypeInRules"],
  ["缺少 skillPaths", "errors.native.projectTypeNoSkills"],
  ["必须是 JSON 对象", "errors.native.mustBeJsonObject"],
  ["已查找", "errors.native.searched"],
  ["没有找到工作区文件保存器。已检查：", "errors.native.saverMissing"],
  ["没有找到短剧短片资产画布动作脚本。已检查：", "errors.native.dramaCanvasScriptMissing"],
  ["未找到转绘画布动作脚本", "errors.native.redrawCanvasScriptMissing"],
  ["读取 Mirevak 登录 token 失败", "errors.native.readTokenFailed"],
  ["读取 Mirevak 登录状态失败", "errors.native.readSignInFailed"],
  ["当前登录状态缺少 Mirevak API Key，请重新登录后再试", "errors.native.noApiKey"],
  ["无法生成工作台历史备份文件名", "errors.native.noBackupName"],
  ["启动工作区文件保存器失败", "errors.native.saverStartFailed"],
  ["工作区文件保存器输出不是 UTF-8", "errors.native.saverOutputNotUtf8"],
  ["工作区文件保存器异常退出", "errors.native.saverAborted"],
  ["工作区文件保存器返回了无效 JSON", "errors.native.saverBadJson"],
  ["工作区文件保存器返回未知状态", "errors.native.saverUnknownStatus"],
  ["写入转绘画布动作输入失败", "errors.native.canvasInputFailed"],
  ["创建转绘画布动作临时目录失败", "errors.native.canvasTempFolderFailed"],
  ["执行转绘画布动作脚本失败", "errors.native.canvasRunFailed"],
  ["转绘画布动作脚本输出不是 UTF-8", "errors.native.canvasOutputNotUtf8"],
  ["转绘画布动作脚本输出不是有效 JSON", "errors.native.canvasBadJson"],
  ["转绘画布动作脚本异常退出但返回 ok=true", "errors.native.canvasAbortedButOk"],
  ["项目视频画幅无效，必须类似 9:16 或 16:9", "errors.native.aspectRatioShape"],
  ["项目视频画幅无效", "errors.native.aspectRatioInvalid"],
  ["补镜头输出必须位于", "errors.native.supplementOutputFolder"],
  ["目录并使用 mp4 扩展名", "errors.native.supplementOutputMp4"],
  ["补镜头输出扩展名无效", "errors.native.supplementOutputExtension"],
  ["补镜头追溯 JSON 必须与视频同名", "errors.native.supplementTraceName"],
  ["补镜头输出路径必须是项目相对路径", "errors.native.supplementOutputRelative"],
  ["补镜头输出已存在", "errors.native.supplementOutputExists"],
  ["不支持的补镜头参考类型", "errors.native.supplementReferenceKind"],
  ["补镜头参考文件必须是项目相对路径", "errors.native.supplementReferenceRelative"],
  ["补镜头参考文件不存在", "errors.native.supplementReferenceMissing"],
  ["补镜头 workflow 只支持 drama 或 redraw", "errors.native.supplementWorkflow"],
  ["补镜头提示词不能为空", "errors.native.supplementPromptEmpty"],
  ["补镜头模型不能为空", "errors.native.supplementModelEmpty"],
  ["补镜头时长必须在 3 到 15 秒之间", "errors.native.supplementDuration"],
  ["补镜头至少需要一个参考文件", "errors.native.supplementNoReference"],
  ["模型不支持视频参考", "errors.native.supplementNoVideoReference"],
  ["补镜头任务使用音频参考时至少需要一张图片参考。", "errors.native.supplementAudioNeedsImage"],
  ["补镜头分镜编号与序号数量不一致", "errors.native.supplementShotCounts"],
  ["未找到补镜头任务脚本", "errors.native.supplementScriptMissing"],
  ["补镜头任务脚本异常退出，且没有返回错误信息", "errors.native.supplementScriptSilent"],
  ["该补镜头任务已经登记，请勿重复提交", "errors.native.supplementTaskRegistered"],
  ["该补镜头输出已有进行中的任务", "errors.native.supplementOutputBusy"],
  ["创建补镜头任务目录失败", "errors.native.supplementTaskFolderFailed"],
  ["写入补镜头任务失败", "errors.native.supplementWriteTaskFailed"],
  ["登记补镜头任务失败", "errors.native.supplementRegisterTaskFailed"],
  ["不支持的补镜头 workflow", "errors.native.supplementTaskWorkflow"],
  ["程序退出，补镜头任务将在下次启动时继续", "errors.native.supplementResumedNextStart"],
  ["执行补镜头任务脚本失败", "errors.native.supplementRunScriptFailed"],
  ["补镜头任务脚本没有返回有效状态", "errors.native.supplementScriptNoStatus"],
  ["补镜头 jobId 无效", "errors.native.supplementJobIdInvalid"],
  ["读取补镜头任务失败", "errors.native.supplementReadTaskFailed"],
  ["补镜头任务状态 JSON 无效", "errors.native.supplementTaskJsonInvalid"],
  ["写入补镜头任务状态失败", "errors.native.supplementWriteTaskStateFailed"],
  ["读取补镜头任务目录失败", "errors.native.supplementReadTaskFolderFailed"],
  ["只能关闭已经完成或失败的补镜头任务", "errors.native.supplementDismissUnfinished"],
  // store
  // Conversations and messages.
  ["会话 ID 不能为空", "errors.native.conversationIdEmpty"],
  ["会话不存在", "errors.native.conversationMissing"],
  ["项目 ID 不能为空", "errors.native.projectIdEmpty"],
  ["会话写入后读取失败", "errors.native.conversationReadBack"],
  ["会话更新后读取失败", "errors.native.conversationUpdateReadBack"],
  ["会话分叉后读取失败", "errors.native.forkReadBack"],
  ["Codex thread ID 不能为空", "errors.native.threadIdEmpty"],
  ["Codex 状态不能为空", "errors.native.codexStatusEmpty"],
  ["Codex 会话绑定后读取失败", "errors.native.bindingReadBack"],
  ["消息写入后读取失败", "errors.native.messageReadBack"],
  ["消息角色不能为空", "errors.native.messageRoleEmpty"],
  ["消息内容不能为空", "errors.native.messageContentEmpty"],
  ["消息 ID 不能为空", "errors.native.messageIdEmpty"],
  ["消息不属于指定会话，无法更新", "errors.native.messageElsewhere"],
  // Sending a message, and the queue of messages waiting to be sent.
  ["Codex client request ID 不能为空", "errors.native.clientRequestIdEmpty"],
  ["附件 JSON 无效", "errors.native.attachmentsJson"],
  ["已选 Skill JSON 无效", "errors.native.selectedSkillsJson"],
  ["模型配置 JSON 无效", "errors.native.modelConfigJson"],
  ["Codex 任务状态写入后读取失败", "errors.native.taskStateReadBack"],
  ["Codex 用户消息写入后读取失败", "errors.native.userMessageReadBack"],
  ["Codex pending 消息写入后读取失败", "errors.native.pendingReadBack"],
  ["Codex 提交幂等记录缺少任务状态", "errors.native.submissionNoTask"],
  ["client request ID 已用于其他会话", "errors.native.requestIdReused"],
  ["Codex pending 幂等记录与稳定 ID 不一致", "errors.native.pendingIdsMismatch"],
  ["Codex 提交幂等记录缺少用户消息", "errors.native.submissionNoMessage"],
  ["不支持的 pending 消息状态", "errors.native.pendingStatusUnknown"],
  ["pending 消息 {} 只有 queued 状态可编辑或取消", "errors.native.pendingNotEditable"],
  ["pending 消息不存在", "errors.native.pendingMissing"],
  ["pending 消息更新后读取失败", "errors.native.pendingUpdateReadBack"],
  ["pending 消息 {} 的 queued 任务状态不存在", "errors.native.pendingNoTask"],
  ["pending 消息取消后读取失败", "errors.native.pendingCancelReadBack"],
  ["pending 消息领取后读取失败", "errors.native.pendingClaimReadBack"],
  // Tasks and the end of a turn.
  ["任务 ID 不能为空", "errors.native.taskIdEmpty"],
  ["Codex 任务不存在", "errors.native.taskMissing"],
  ["Codex 任务不属于指定会话", "errors.native.taskElsewhere"],
  ["任务状态不能为空", "errors.native.taskStatusEmpty"],
  ["任务状态写入后读取失败", "errors.native.taskReadBack"],
  ["稳定消息 ID、角色和创建时间不能为空", "errors.native.stableFieldsEmpty"],
  ["finalization 包含重复稳定消息 ID", "errors.native.stableIdRepeated"],
  ["稳定消息 metadata JSON 无效", "errors.native.stableMetadataJson"],
  ["finalization 缺少指定的稳定 assistant 消息", "errors.native.stableReplyMissing"],
  ["稳定 assistant 消息 ID 不能为空", "errors.native.stableReplyIdEmpty"],
  ["不支持的 Codex terminal 状态", "errors.native.terminalStatusUnknown"],
  ["成功 finalization 必须包含稳定 assistant 消息 ID", "errors.native.successNeedsReply"],
  ["稳定消息 {} 已属于其他会话", "errors.native.stableMessageElsewhere"],
  ["Codex finalization snapshot 写入失败", "errors.native.snapshotWriteFailed"],
  ["turn snapshot 已属于其他会话", "errors.native.snapshotElsewhere"],
  ["Codex 任务只有 finalizing 状态可完成，当前为", "errors.native.taskNotFinishing"],
  ["Codex terminal 任务写入后读取失败", "errors.native.terminalReadBack"],
  ["snapshot seq 不能为负数", "errors.native.snapshotSeqNegative"],
  ["Codex turn snapshot 写入后读取失败", "errors.native.snapshotReadBack"],
  ["turn projection JSON 无效", "errors.native.projectionJson"],
  // Projects.
  ["项目名称不能为空", "errors.native.projectNameEmpty"],
  ["项目目录不能为空", "errors.native.projectFolderEmpty"],
  ["项目写入后读取失败", "errors.native.projectReadBack"],
  ["项目目录已存在", "errors.native.projectFolderTaken"],
  ["项目更新后读取失败", "errors.native.projectUpdateReadBack"],
  ["项目类型和工作流路径不能为空", "errors.native.projectBindingEmpty"],
  ["项目工作流绑定更新后读取失败", "errors.native.projectBindingReadBack"],
  ["数据库版本 {} 高于当前支持版本 {}", "errors.native.databaseTooNew"],
  // Scheduled tasks and their runs.
  ["定时规则 JSON 无效", "errors.native.scheduleJson"],
  ["单次执行时间无效", "errors.native.scheduleBadOnce"],
  ["定时任务执行时间无效", "errors.native.scheduleBadTime"],
  ["定时任务执行星期无效", "errors.native.scheduleBadWeekday"],
  ["定时任务周期无效", "errors.native.scheduleBadUnit"],
  ["定时任务日期无效", "errors.native.scheduleBadDate"],
  ["定时任务执行间隔无效", "errors.native.scheduleBadInterval"],
  ["定时任务间隔起始时间无效", "errors.native.scheduleBadAnchorAt"],
  ["隔周起始日期无效", "errors.native.scheduleBadAnchorDate"],
  ["不支持的定时任务频率", "errors.native.scheduleKindUnknown"],
  ["不支持的定时任务权限模式", "errors.native.permissionModeUnknown"],
  ["定时任务缺少必要字段", "errors.native.scheduledTaskFields"],
  ["定时任务缺少模型", "errors.native.scheduledTaskModel"],
  ["定时任务所属项目不存在", "errors.native.scheduledTaskProject"],
  ["定时任务写入后读取失败", "errors.native.scheduledTaskReadBack"],
  ["定时任务 ID 不能为空", "errors.native.scheduledTaskIdEmpty"],
  ["定时任务运行 ID 不能为空", "errors.native.runIdEmpty"],
  ["领取定时任务后读取运行记录失败", "errors.native.runClaimReadBack"],
  ["定时任务运行缺少必要字段", "errors.native.runFields"],
  ["定时任务运行写入后读取失败", "errors.native.runReadBack"],
  ["定时任务运行领取后读取失败", "errors.native.runTakenReadBack"],
  ["只能删除排队中的执行", "errors.native.runNotQueued"],
  ["排队执行已开始，无法删除", "errors.native.runStarted"],
  ["定时任务运行缺少会话所属项目", "errors.native.runNoProject"],
  ["定时任务运行不存在或已有关联会话", "errors.native.runLinked"],
  ["只能删除已结束执行的专属会话", "errors.native.runNotEnded"],
  ["执行会话不存在或已删除", "errors.native.runConversationGone"],
  // member
  // Signing in, and the saved login.
  ["登录失败：响应中缺少有效 region", "errors.native.loginNoRegion"],
  ["登录账号区域 {} 与当前发行区域 {} 不一致", "errors.native.loginRegionMismatch"],
  ["登录失败：未获取到 token", "errors.native.loginNoToken"],
  ["登录失败：响应中缺少 data", "errors.native.loginNoData"],
  ["登录状态缺少有效区域，请重新登录", "errors.native.savedLoginNoRegion"],
  ["登录状态区域 {} 与当前发行区域 {} 不一致，请重新登录", "errors.native.savedLoginRegionMismatch"],
  ["登录状态缺少用户区域信息，请重新登录", "errors.native.savedLoginNoUserRegion"],
  ["当前未登录，请先登录", "errors.native.notSignedIn"],
  ["用户名或邮箱不能为空", "errors.native.userOrEmailEmpty"],
  ["密码不能为空", "errors.native.passwordEmpty"],
  // Requests to the member service.
  ["读取响应失败", "errors.native.readAnswerFailed"],
  ["解析响应失败", "errors.native.parseAnswerFailed"],
  ["请求失败", "errors.native.requestFailed"],
  ["接口返回成功但缺少 data", "errors.native.missingData"],
  ["无法连接到服务器，请检查网络连接", "errors.native.cannotConnect"],
  ["请求超时，请稍后重试", "errors.native.timedOut"],
  ["网络请求异常", "errors.native.networkFailed"],
  ["通知 SSE 连接失败", "errors.native.notificationStreamFailed"],
  // Models, credits and settings.
  ["模型列表响应格式无效", "errors.native.modelListInvalid"],
  ["模型列表为空", "errors.native.modelListEmpty"],
  ["读取模型列表失败", "errors.native.readModelListFailed"],
  ["解析模型列表失败", "errors.native.parseModelListFailed"],
  ["积分明细加载失败：响应中缺少 data", "errors.native.creditDetailsNoData"],
  ["配置获取失败：configValue 为空", "errors.native.configValueEmpty"],
  ["configKey 不能为空", "errors.native.configKeyEmpty"],
  ["配置获取失败：响应中缺少 data", "errors.native.configNoData"],
  // Payments.
  ["memberId 必须是有效的正整数", "errors.native.memberIdInvalid"],
  ["memberId 不能为空", "errors.native.memberIdEmpty"],
  ["充值金额不能低于 10 元", "errors.native.amountTooLow"],
  ["二维码创建失败：响应中缺少 data", "errors.native.qrCodeNoData"],
  ["orderNo 不能为空", "errors.native.orderNoEmpty"],
  ["订单查询失败：响应中缺少 data", "errors.native.orderNoData"],
  ["生成二维码失败", "errors.native.qrCodeFailed"],
  // platform
  // The process that sends a request on the program's behalf.
  ["请求子进程没有给出回答", "errors.native.childNoAnswer"],
  ["请求子进程的回答无法读取", "errors.native.childAnswerUnreadable"],
  ["请求子进程的回答超过正文上限", "errors.native.childAnswerTooLarge"],
  ["请求子进程无法启动", "errors.native.childUnstartable"],
  ["请求子进程未在时限内结束", "errors.native.childTimedOut"],
  ["请求子进程被信号 {} 结束", "errors.native.childSignal"],
  ["请求子进程被信号 {} (SIG{}) 结束", "errors.native.childNamedSignal"],
  ["请求子进程异常退出（exit code {}）", "errors.native.childExit"],
  ["收到的请求无效", "errors.native.childRequestInvalid"],
  ["请求行超过 64 KiB", "errors.native.requestLineTooLong"],
  ["没有请求行", "errors.native.noRequestLine"],
  ["请求行不是 JSON 对象", "errors.native.requestLineNotObject"],
  ["url 不是文本", "errors.native.urlNotText"],
  ["{} 不是非负整数", "errors.native.fieldNotCount"],
  ["时限超过一天", "errors.native.limitOverDay"],
  // runtimes
  // Fetching the list of tools and downloading one.
  ["解析资源清单失败", "errors.native.parseManifestFailed"],
  ["拉取资源清单失败", "errors.native.fetchManifestFailed"],
  ["资源清单缺少 tools.{}", "errors.native.manifestNoTool"],
  ["资源清单缺少当前平台 {} 下载地址", "errors.native.manifestNoPlatform"],
  ["下载 {} 失败", "errors.native.downloadFailed"],
  ["libsodium 初始化失败", "errors.native.sodiumFailed"],
  ["读取 {} 下载内容失败", "errors.native.readDownloadFailed"],
  ["下载的 {} 超过 1 GiB 上限", "errors.native.downloadTooLarge"],
  ["下载的 {} 校验失败", "errors.native.downloadCheckFailed"],
  ["SHA-256 应为 {}，实际为 {}", "errors.native.shaMismatch"],
  // Installing a tool.
  ["创建工具目录失败", "errors.native.toolsFolderFailed"],
  ["创建 {} 下载临时目录失败", "errors.native.downloadFolderFailed"],
  ["无法解析 {} 安装父目录", "errors.native.installParentUnknown"],
  ["创建 {} 解压临时目录失败", "errors.native.extractFolderFailed"],
  ["创建 {} 安装临时目录失败", "errors.native.stagingFolderFailed"],
  ["下载的 {} 包缺少可执行 {}", "errors.native.noExecutable"],
  ["{} 安装后校验失败", "errors.native.installCheckFailed"],
  ["{} 安装临时目录不存在", "errors.native.stagingFolderMissing"],
  ["创建 {} 安装父目录失败", "errors.native.installParentFailed"],
  ["替换运行时目录失败", "errors.native.replaceFailed"],
  ["，目标目录", "errors.native.targetFolder"],
  ["；目录可能正被运行中的进程占用，请关闭 Mirevak/Codex/FFmpeg 相关任务后重试", "errors.native.folderInUse"],
  ["序列化 {} 版本文件失败", "errors.native.serializeVersionFailed"],
  ["写入 {} 版本文件失败", "errors.native.writeVersionFailed"],
  // Unpacking an archive.
  ["读取 zip 条目失败", "errors.native.readZipEntryFailed"],
  ["读取 runtime tar.gz 条目失败", "errors.native.readTarEntryFailed"],
  ["runtime tar.gz 包含非法路径", "errors.native.tarBadPath"],
  ["解压 runtime tar.gz 条目失败", "errors.native.extractTarEntryFailed"],
  ["创建解压目录失败", "errors.native.extractFolderCreateFailed"],
  ["创建解压父目录失败", "errors.native.extractParentFailed"],
  ["创建解压文件失败", "errors.native.extractFileCreateFailed"],
  ["写入解压文件失败", "errors.native.extractFileWriteFailed"],
  ["打开 zip 失败", "errors.native.openZipFailed"],
  ["不支持的 runtime 压缩包格式", "errors.native.archiveFormatUnknown"],
  ["创建目录失败", "errors.native.createFolderFailed"],
  ["读取目录失败", "errors.native.readFolderFailed"],
  ["读取目录项失败", "errors.native.readFolderEntryFailed"],
  ["复制文件失败", "errors.native.copyFileFailed"],
  // agent
  // Starting Codex and talking with it.
  ["启动时未找到可用的 Codex runtime", "errors.native.noCodexRuntime"],
  ["启动时未找到下载的 FFmpeg runtime", "errors.native.noFfmpegRuntime"],
  ["启动时未找到下载的 Node runtime", "errors.native.noNodeRuntime"],
  ["启动 codex app-server --listen stdio:// 失败", "errors.native.launchFailed"],
  ["未找到 Codex 可执行文件", "errors.native.noCodexExecutable"],
  ["无法为 Codex 创建独立的 cgroup，未启动 Codex", "errors.native.noAgentLeaf"],
  ["Codex 工作目录不存在", "errors.native.noWorkingFolder"],
  ["；运行时准备失败：", "errors.native.runtimePrepFailed"],
  ["无法打开 Codex app-server stdout", "errors.native.noStdout"],
  ["无法打开 Codex app-server stdin", "errors.native.noStdin"],
  ["写入 Codex app-server stdin 失败: stdin 已关闭", "errors.native.stdinClosed"],
  ["写入 Codex app-server stdin 失败", "errors.native.stdinWriteFailed"],
  ["读取 Codex app-server stdout 失败", "errors.native.stdoutReadFailed"],
  ["Codex 请求已取消", "errors.native.cancelled"],
  ["Codex 请求已在排队时被取消", "errors.native.queuedCancel"],
  ["Codex app-server stdout 已关闭", "errors.native.stdoutClosed"],
  ["Codex app-server 输出的一行超过 32 MiB 上限", "errors.native.lineTooLong"],
  ["Codex app-server 未在 20 秒内响应", "errors.native.noStartupReply"],
  ["Codex app-server stdout 不是 UTF-8: invalid utf-8 sequence", "errors.native.stdoutNotUtf8"],
  ["Codex 输出 JSON 解析失败", "errors.native.outputJsonFailed"],
  ["Codex thread/start 响应缺少 threadId", "errors.native.noThreadIdInStart"],
  ["Codex 工作目录不能为空", "errors.native.codexWorkDirEmpty"],
  ["Codex 子进程缺少有效 PID", "errors.native.noPid"],
  ["结束 Codex 进程组失败", "errors.native.endGroupFailed"],
  ["结束 Codex 进程树失败", "errors.native.endTreeFailed"],
  ["等待 Codex stderr reader 超时", "errors.native.stderrReaderTimedOut"],
  // A turn's outcome.
  ["Codex 请求内容不能为空", "errors.native.requestEmpty"],
  ["Codex 未返回 thread id", "errors.native.noThreadId"],
  ["大模型未返回回复", "errors.native.noReply"],
  ["大模型报错", "errors.native.modelError"],
  ["大模型报错：", "errors.native.modelErrorLead"],
  ["上下文压缩失败（Failed to run pre-sampling compact）", "errors.native.compactFailed"],
  ["，exit_status=", "errors.native.exitStatusField"],
  ["，stderr_tail=", "errors.native.stderrTailField"],
  // Image attachments.
  ["图片附件必须位于当前项目目录内", "errors.native.imageOutside"],
  ["无法读取图片附件", "errors.native.imageUnreadable"],
  ["无法打开图片附件", "errors.native.imageUnopenable"],
  ["无法识别图片附件格式", "errors.native.imageFormatUnknown"],
  ["无法解析图片附件", "errors.native.imageUnparsable"],
  ["图片附件的像素超过上限，未发送", "errors.native.pictureTooManyPixels"],
  ["无法转换图片附件", "errors.native.imageUnconvertible"],
  ["无法创建 Codex 图片缓存目录", "errors.native.imageCacheFolderFailed"],
  ["无法写入 Codex 图片缓存", "errors.native.imageCacheWriteFailed"],
  ["无法读取项目目录用于图片附件", "errors.native.imageProjectUnreadable"],
  // Skills and Codex's home.
  ["读取 agent-skills 目录失败", "errors.native.skillsFolderUnreadable"],
  ["读取 agent-skills 条目失败", "errors.native.skillsEntryUnreadable"],
  ["无法解析用户 home 目录", "errors.native.noHome"],
  ["创建 Codex home 失败", "errors.native.codexHomeFailed"],
  ["创建 Codex 隔离 home 失败", "errors.native.isolatedHomeFailed"],
  ["读取目录条目失败", "errors.native.folderEntryUnreadable"],
  ["复制 skill 文件失败", "errors.native.copySkillFailed"],
  ["清理 Codex 临时 skill 目录失败", "errors.native.cleanSkillsFailed"],
  ["创建 Codex 临时 skill 目录失败", "errors.native.makeSkillsFailed"],
  ["不是有效 JSON", "errors.native.notValidJson"],
  // updater
  // Checking an update, its signature, and installing it (the update client's English words).
  ["The signature verification failed", "errors.native.updateSignatureInvalid"],
  ["The signature was created with a different key than the one provided", "errors.native.updateSignatureKeyMismatch"],
  ["Invalid encoding in minisign data", "errors.native.updateSignatureEncoding"],
  ["Unsupported signature algorithm", "errors.native.updateSignatureAlgorithm"],
  ["libsodium could not be initialised", "errors.native.updateSodiumFailed"],
  ["invalid application version", "errors.native.updateAppVersionInvalid"],
  ["error sending request for url", "errors.native.updateRequestFailed"],
  ["update endpoint did not respond with a successful status code", "errors.native.updateEndpointStatus"],
  ["error decoding the update manifest", "errors.native.updateManifestUnreadable"],
  ["the `version` field was not set on the updater response", "errors.native.updateVersionMissing"],
  ["invalid value for `version`", "errors.native.updateVersionInvalid"],
  ["invalid value for `pub_date`", "errors.native.updateDateInvalid"],
  ["the `url` field was not set on the updater response", "errors.native.updateUrlMissing"],
  ["the `signature` field was not set on the updater response", "errors.native.updateSignatureMissing"],
  ["resource id {} is invalid", "errors.native.updateUnknown"],
  ["Download request failed with status", "errors.native.updateDownloadStatus"],
  ["update package is larger than 1 GiB", "errors.native.updatePackageTooLarge"],
  ["failed to create temporary directory", "errors.native.updateTempFolderFailed"],
  ["invalid updater binary format", "errors.native.updateNotAProgram"],
  ["Failed to install package", "errors.native.updateInstallFailed"],
];

const KEYS = new Map(NATIVE_REFUSALS);

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// "{}" in a refusal stands for a name written inside it (a message's id, a
// tool's name, a number): a run of text without spaces or colons, given to
// the page's text as {{0}}, {{1}}, ... in order.
const NAME = "{}";
const sourceOf = (text: string, name: string) => text.split(NAME).map(escaped).join(name);
const WITH_NAMES = NATIVE_REFUSALS.filter(([text]) => text.includes(NAME)).map(
  ([text, key]) => [new RegExp(`^${sourceOf(text, "([^\\s:：]+)")}$`), key] as const,
);

// One pass over the message: the longest known text wins where one holds
// another ("路径不是目录" in "项目路径不是已存在的目录"), and a text once
// shown in the page's language is not looked at again. A known refusal
// drops its kind word before it and its English gloss "(...)" after it; a
// full-width colon after it becomes ": " in English.
const PATTERN = new RegExp(
  `(${escaped(INVALID_INPUT)}: )?(${[...KEYS.keys()]
    .sort((a, b) => b.length - a.length)
    .map((text) => sourceOf(text, "[^\\s:：]+"))
    .join("|")})( \\([^()]*\\))?(${WIDE_COLON})?`,
  "g",
);

function shownRefusal(text: string, t: Translate): string | undefined {
  for (const [pattern, key] of WITH_NAMES) {
    const names = pattern.exec(text);
    if (names) return t(key, { ...names.slice(1) });
  }
  const key = KEYS.get(text);
  return key && t(key);
}

/** A native error text as the page shows it, in the page's language. */
export function nativeErrorText(message: string, t: Translate): string {
  return message.replace(
    PATTERN,
    (whole, _kind: string | undefined, text: string, _gloss: string | undefined, colon: string | undefined) => {
      const shown = shownRefusal(text, t);
      if (shown === undefined) return whole;
      // A cause after a refusal in the page's language follows the colon of that language.
      if (!colon) return shown;
      return shown === text ? shown + colon : `${shown}: `;
    },
  );
}

// A stored text that is itself a refusal: one from the list at its start
// (after its kind word), alone or with a cause after it.
const STARTS_WITH_REFUSAL = new RegExp(
  `^(${escaped(INVALID_INPUT)}: )?(${[...KEYS.keys()].map((text) => sourceOf(text, "[^\\s:：]+")).join("|")})( \\([^()]*\\))?(${WIDE_COLON}|: |$)`,
);

/**
 * A stored failure (a turn's error) as the page shows it: a native refusal in
 * the page's language, anything else (the agent's own words) as it was written.
 */
export function storedFailureText(message: string, t: Translate): string {
  return STARTS_WITH_REFUSAL.test(message) ? nativeErrorText(message, t) : message;
}

/**
 * What a failure says, in the page's language: a file kept because it could
 * not be read says so with its reason; a native refusal as nativeErrorText
 * shows it.
 */
export function shownError(failure: unknown, t: Translate): string {
  if (failure instanceof UnreadableFileError)
    return t("agent.desktop.fileUnreadableKept", { path: failure.path, error: nativeErrorText(failure.reason, t) });
  return nativeErrorText(errorMessageOf(failure), t);
}
