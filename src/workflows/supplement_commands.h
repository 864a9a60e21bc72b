#pragma once
// The bodies of the commands that start a supplement-shot task and follow
// it to its end: the checks and the registration, the Node program, and the
// wrapper script run on the blocking pool while the run counts as live.

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/runtime.h"
#include "base/json.h"
#include "records/supplement_task.h"
#include "workflows/workflow_command_table.h"

namespace mirevak::workflows {

asio::awaitable<Result<Json>> start_supplement_task(base::Runtime& runtime,
                                                    std::shared_ptr<const WorkflowCommandPorts> ports,
                                                    std::string project_id,
                                                    records::StartSupplementTaskRequest request);

asio::awaitable<Result<Json>> wait_supplement_task(base::Runtime& runtime,
                                                   std::shared_ptr<const WorkflowCommandPorts> ports,
                                                   std::string project_id, std::string job_id);

// The folder of the Node program the scripts run with: `found`, else the
// managed runtime installed now (whatever the install reports) and looked
// up again.
asio::awaitable<std::optional<std::filesystem::path>> ready_node_dir(base::Runtime& runtime,
                                                                     std::shared_ptr<const WorkflowCommandPorts> ports,
                                                                     std::optional<std::filesystem::path> found);

// The member's API key for a script; `allow_blank` keeps a key that is
// only white space.
Result<std::string> member_api_key(const WorkflowCommandPorts& ports, bool allow_blank);

}  // namespace mirevak::workflows
