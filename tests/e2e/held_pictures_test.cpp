// Image attachments whose decode must hold the whole picture (an interlaced
// PNG, a progressive JPEG) have a lower pixel limit than those read in one
// pass: a large one is refused from its header (its pixel data is far too
// short to be decoded at all), while pictures read in one pass go on to
// their decode and the turn.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_codex_turns.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLarge = 12000;
constexpr std::uint32_t kSmall = 64;
const std::string kTooManyPixels = "图片附件的像素超过上限，未发送";

std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v); }

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string png_chunk(const std::string& kind, const std::string& body) {
  return be32(static_cast<std::uint32_t>(body.size())) + kind + body + be32(crc32(kind + body));
}

// An 8-bit RGB PNG header of side × side, Adam7-interlaced or not, with a
// few bytes of pixel data.
std::string png(std::uint32_t side, bool interlaced) {
  const std::string header = be32(side) + be32(side) + std::string{8, 2, 0, 0, static_cast<char>(interlaced)};
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + png_chunk("IEND", "");
}

std::string jpeg_segment(unsigned char marker, const std::string& body) {
  return std::string{'\xff', static_cast<char>(marker)} + be16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}

// A three-component JPEG header of side × side, progressive (SOF2, its
// first scan the DC one) or baseline (SOF0), with a few bytes of scan data.
std::string jpeg(std::uint32_t side, bool progressive) {
  const std::string table = std::string(1, '\0') + std::string(64, '\x01');
  std::string frame = std::string(1, '\x08') + be16(side) + be16(side) + '\x03';
  for (char id = 1; id <= 3; ++id) frame += std::string{id, '\x11', '\0'};
  std::string scan = "\x03";
  for (char id = 1; id <= 3; ++id) scan += std::string{id, '\0'};
  scan += progressive ? std::string{'\0', '\0', '\0'} : std::string{'\0', '\x3f', '\0'};
  return std::string("\xff\xd8", 2) + jpeg_segment(0xdb, table) + jpeg_segment(progressive ? 0xc2 : 0xc0, frame) +
         jpeg_segment(0xda, scan) + std::string(16, '\0') + std::string("\xff\xd9", 2);
}

TEST(HeldPictures, ALargePictureThatMustBeHeldWholeIsRefusedFromItsHeader) {
  store::testing::TempDir home;
  FakeCodex codex{home.path()};
  // A turn that starts ends at once with an error.
  codex.play(
      scenario("send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{"
               "\"id\":\"turn-1\",\"status\":\"failed\",\"error\":{\"message\":\"ends here\"}}}}\n"));
  const fs::path project = fs::canonical(home.path()) / "project";
  fs::create_directories(project);
  HeadlessProcess process(home.path(), codex.environment());
  struct Case {
    std::string name;
    std::string bytes;
    bool held;
  };
  const std::vector<Case> cases = {
      {"interlaced.png", png(kLarge, true), true},        {"progressive.jpg", jpeg(kLarge, true), true},
      {"small-interlaced.png", png(kSmall, true), false}, {"small-progressive.jpg", jpeg(kSmall, true), false},
      {"plain.png", png(kSmall, false), false},           {"baseline.jpg", jpeg(kSmall, false), false},
  };
  for (const Case& c : cases) {
    std::ofstream(project / c.name, std::ios::binary) << c.bytes;
    const Reply reply = process.request("codex_chat_once",
                                        {{"cwd", project.string()},
                                         {"prompt", "look"},
                                         {"attachments", {{{"name", c.name}, {"path", (project / c.name).string()}}}}});
    if (c.held) {
      ASSERT_FALSE(reply.ok) << c.name;
      EXPECT_EQ(reply.error.rfind(kTooManyPixels + ": " + (project / c.name).string() + " (12000x12000 > ", 0), 0u)
          << c.name << ": " << reply.error;
    } else {
      EXPECT_EQ(reply.error.find(kTooManyPixels), std::string::npos) << c.name << ": " << reply.error;
    }
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
