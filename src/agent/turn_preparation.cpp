/*
 * Gathers what a turn needs before it starts: thread binding, folders, skills, project context,
 * key and cgroup leaf. run hands these jobs to run_side_by_side together with the runtime lookups.
 * The jobs write separate members and read none of each other's results, and a new job must keep
 * to that.
 */
#include "agent/turn_preparation.h"

#include <functional>

#include "agent/blocking_jobs.h"
#include "agent/model_launch.h"
#include "agent/recovery_context.h"
#include "base/time.h"

namespace mirevak::agent {

TurnPreparation::TurnPreparation(const AgentEnvironment& env, TurnSkillDirs& skill_dirs)
    : runtimes(env.runtimes), env_(env), skill_dirs_(skill_dirs) {}

TurnPreparation::~TurnPreparation() {
  // Deletes the skills copy unless keep_skills_dir has already handed it out.
  if (auto dir = keep_skills_dir()) skill_dirs_.remove(*dir);
}

std::optional<fs::path> TurnPreparation::keep_skills_dir() {
  // None also when the copy failed or there was nothing to copy. The path is given out once, and
  // whoever receives it must remove the folder.
  if (skills_dir_kept_ || !skills_dir || !*skills_dir) return std::nullopt;
  skills_dir_kept_ = true;
  return (*skills_dir)->dir;
}

asio::awaitable<void> TurnPreparation::run(const TurnPreparationInput& input) {
  const auto& env = env_;
  const auto& request = input.request;
  selected_skills = request.selectedSkills;
  // The jobs capture this frame and `input` by reference, so both must live until the await below
  // ends.
  std::function<void()> read_binding = [&] {
    binding = load_codex_thread_binding(env.config_dir, input.conversation_id, input.model_metadata);
    if (binding && binding->needs_recovery)
      recovery_context = build_recovery_context(env.config_dir, input.conversation_id, input.content);
  };
  std::function<void()> make_folders = [&] {
    home = prepare_codex_home(env.profile_dir);
    // Without a home there is no place for the copy, so the skills steps are skipped.
    if (!home) return;
    skill_dirs_.clear_stale(home->codex_dir);
    auto status = [this](std::string_view code) { skills_status.emplace_back(code); };
    skills_dir = skill_dirs_.prepare(home->codex_dir, env.resource_dir, base::unix_millis(env.clock->now()), status);
  };
  std::function<void()> read_project = [&] {
    // Must come first, because the project context below is given this folder.
    agent_skills = agent_skills_dir(env.resource_dir);
    if (env.project_skills)
      selected_skills =
          env.project_skills(ProjectContextInput{request.cwd, request.workflowSkillPath}, request.selectedSkills);
    if (env.project_context)
      project_context =
          env.project_context(ProjectContextInput{request.cwd, request.workflowSkillPath, agent_skills, input.english});
    member_api_key = read_member_api_key(env);
  };
  std::function<void()> make_leaf = [&] { leaf = platform::CgroupLeaf::make(); };
  co_await run_side_by_side(env.run_blocking, read_binding, make_folders, read_project, make_leaf, runtimes.codex,
                            runtimes.ffmpeg, runtimes.node);
}

}  // namespace mirevak::agent
