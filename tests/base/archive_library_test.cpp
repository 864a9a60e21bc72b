#include "base/archive_library.h"

#include <gtest/gtest.h>

#include <string>

namespace mirevak::base {
namespace {

// A library that cannot serve fails with a text naming it, not a crash at
// the first archive call.
TEST(ArchiveLibrary, RefusesWhatCannotServeWithItsName) {
  struct Case {
    const char* file;
    std::string text;
  };
  for (const Case& c : {Case{"libarchive-missing.so.0", "cannot load libarchive-missing.so.0: "},
                        Case{"libz.so.1", "libz.so.1 has no function archive_error_string"}}) {
    auto loaded = load_archive_library(c.file);
    ASSERT_FALSE(loaded) << c.file;
    EXPECT_TRUE(loaded.error().display().starts_with(c.text)) << loaded.error().display();
  }
}

TEST(ArchiveLibrary, LoadsTheSystemLibraryOnce) {
  auto first = archive_library();
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(*first, *archive_library());
  EXPECT_EQ(&loaded_archive_library(), *first);
}

}  // namespace
}  // namespace mirevak::base
