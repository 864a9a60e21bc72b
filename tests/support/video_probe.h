#pragma once
// What ffprobe reads from a recorded video: the first video stream's codec
// and size, and the container's duration. Empty when ffprobe cannot run.

#include <cstdio>
#include <filesystem>
#include <string>

namespace mirevak::testing {

struct VideoProbe {
  std::string codec;
  int width = 0, height = 0;
  double duration = 0;
};

inline VideoProbe probe_video(const std::filesystem::path& file) {
  VideoProbe out;
  std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height"
      " -show_entries format=duration -of default=noprint_wrappers=1 '" +
      file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    auto value = text.substr(text.find('=') + 1);
    if (text.starts_with("codec_name=")) out.codec = value;
    if (text.starts_with("width=")) out.width = std::stoi(value);
    if (text.starts_with("height=")) out.height = std::stoi(value);
    if (text.starts_with("duration=")) out.duration = std::stod(value);
  }
  ::pclose(pipe);
  return out;
}

}  // namespace mirevak::testing
