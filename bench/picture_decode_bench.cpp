// What converting an image attachment costs, format by format, against one
// memory figure: each picture is converted by the program's picture codec in
// a fresh process of its own, whose peak resident memory (VmHWM) is printed
// beside the outcome. Pictures read in one pass are shown at sizes near the
// pixel limit; those whose decode must hold them whole (interlaced PNG,
// progressive JPEG, the formats libvips does not read in one pass) at the
// largest sizes their lower limit lets through, and past it, where they are
// refused from the header (those carry a small picture's data under a
// header claiming the size).
//
// Usage: build/bench/bench_picture_decode_bench [MiB]
// (MiB: the figure every conversion must stay under; 400 unless given).
// Prints one line per picture and a last line saying whether every one held.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <vips/vips8>

#include "agent/image_codec.h"

namespace {

namespace fs = std::filesystem;
using mirevak::agent::PngConversion;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The child: converts one picture and prints its outcome and peak.
int convert(const char* file) {
  const std::string bytes = read_all(file);
  auto codec = mirevak::agent::image_codec();
  if (!codec) return 2;
  const PngConversion converted = (*codec)->fit_to_png(bytes, 1536);
  const char* outcome = "converted";
  if (converted.failure == PngConversion::Failure::too_many_pixels)
    outcome = "refused from its header";
  else if (converted.failure != PngConversion::Failure::none)
    outcome = "failed";
  std::printf("%s|%ld\n", outcome, peak_kib());
  return 0;
}

// A grey picture of `bands` bands at `format`.
vips::VImage grey(int width, int height, int bands, VipsBandFormat format) {
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands)) + 100;
  return image.cast(format);
}

// `picture` with its header claiming width × height (PNG: IHDR; JPEG: the
// first SOFn).
std::string claiming(std::string picture, std::uint32_t width, std::uint32_t height) {
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    picture[at] = static_cast<char>(v >> 8);
    picture[at + 1] = static_cast<char>(v);
  };
  if (picture.rfind("\x89PNG", 0) == 0) {
    put16(16, width >> 16), put16(18, width), put16(20, height >> 16), put16(22, height);
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 12; i < 29; ++i) {
      crc ^= static_cast<unsigned char>(picture[i]);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    put16(29, crc >> 16), put16(31, crc);
    return picture;
  }
  for (std::size_t at = 2; at + 9 < picture.size(); ++at) {
    const auto marker = static_cast<unsigned char>(picture[at + 1]);
    if (picture[at] == '\xff' && marker >= 0xc0 && marker <= 0xc2) {
      put16(at + 5, height);
      put16(at + 7, width);
      break;
    }
  }
  return picture;
}

struct Case {
  std::string name;
  int width, height;
  std::string suffix;  // the saver and its options
  int bands = 3;
  VipsBandFormat format = VIPS_FORMAT_UCHAR;
  bool claimed = false;  // a small picture under a header claiming the size
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--convert") return convert(argv[2]);
  const long figure_mib = argc > 1 ? std::atol(argv[1]) : 400;
  if (VIPS_INIT(argv[0]) != 0) return 1;
  const fs::path dir = fs::temp_directory_path() / ("picture-decode-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<Case> cases = {
      {"PNG", 16000, 12000, ".png"},
      {"PNG, Adam7", 9000, 9000, ".png[interlace]"},
      {"PNG, Adam7, 16-bit RGBA", 5600, 5600, ".png[interlace]", 4, VIPS_FORMAT_USHORT},
      {"PNG, Adam7", 16000, 12000, ".png[interlace]", 3, VIPS_FORMAT_UCHAR, true},
      {"JPEG", 16000, 12000, ".jpg"},
      {"JPEG, progressive 4:2:0", 6600, 6600, ".jpg[interlace]"},
      {"JPEG, progressive 4:4:4", 6600, 6600, ".jpg[interlace,subsample-mode=off]"},
      {"JPEG, progressive 4:4:4", 16000, 12000, ".jpg[interlace,subsample-mode=off]", 3, VIPS_FORMAT_UCHAR, true},
      {"WebP", 16000, 12000, ".webp"},
      {"GIF", 5600, 5600, ".gif"},
      {"GIF", 8000, 8000, ".gif"},
      {"TIFF", 6400, 6400, ".tif[compression=deflate]"},
      {"TIFF", 9000, 9000, ".tif[compression=deflate]"},
  };
  bool held = true;
  for (const Case& c : cases) {
    const fs::path file = dir / ("picture" + c.suffix.substr(0, c.suffix.find('[')));
    const int w = c.claimed ? 64 : c.width, h = c.claimed ? 64 : c.height;
    std::string bytes;
    try {
      void* buffer = nullptr;
      std::size_t size = 0;
      grey(w, h, c.bands, c.format).write_to_buffer(c.suffix.c_str(), &buffer, &size);
      bytes.assign(static_cast<const char*>(buffer), size);
      g_free(buffer);
    } catch (const vips::VError& e) {
      std::printf("%-28s %5d x %5d: could not be written (%s)\n", c.name.c_str(), c.width, c.height, e.what());
      continue;
    }
    if (c.claimed) bytes = claiming(bytes, static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height));
    std::ofstream(file, std::ios::binary) << bytes;

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::execl("/proc/self/exe", argv[0], "--convert", file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
      answer.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::size_t bar = answer.find('|');
    const long peak_mib = bar == std::string::npos ? -1 : std::atol(answer.c_str() + bar + 1) / 1024;
    const bool within = peak_mib >= 0 && peak_mib <= figure_mib;
    held = held && within;
    std::printf("%-28s %5d x %5d (%8.1f KB): %-24s peak %5ld MiB%s\n", c.name.c_str(), c.width, c.height,
                static_cast<double>(bytes.size()) / 1000.0, answer.substr(0, bar).c_str(), peak_mib,
                within ? "" : "  <- over the figure");
    fs::remove(file);
  }
  fs::remove_all(dir);
  std::printf("every conversion within %ld MiB: %s\n", figure_mib, held ? "yes" : "NO");
  return held ? 0 : 1;
}
