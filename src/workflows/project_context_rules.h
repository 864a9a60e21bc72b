#pragma once
// The standing rules of the drama and redraw workflows that the agent is
// given with every turn in such a project, one line per rule.

#include <string_view>
#include <vector>

namespace mirevak::workflows {

using RuleLines = std::vector<std::string_view>;

RuleLines drama_routing_rules(bool english_ui);
RuleLines redraw_routing_rules();
RuleLines legacy_localization_route();
RuleLines redraw_script_route();
RuleLines redraw_artifact_rules();
RuleLines project_artifact_rules(bool english_ui);

}  // namespace mirevak::workflows
