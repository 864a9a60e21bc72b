#pragma once
// What a project document tells about the project's folder layout, shared
// by the drama and redraw set-ups (each with its own folder markers).

#include <optional>
#include <string_view>

#include "base/json.h"

namespace mirevak::workflows {

struct LayoutMarkers {
  std::initializer_list<std::string_view> chinese, english;
};

// True for the English layout, false for the Chinese one, none when the
// document says nothing: the "pathLanguage" of its "structureContract" (or
// else its own), then the text values of its "paths", where a Chinese
// marker wins over an English one.
std::optional<bool> layout_declared_by(const Json& document, const LayoutMarkers& markers);

}  // namespace mirevak::workflows
