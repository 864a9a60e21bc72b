#pragma once
// Reads back a ZIP archive written by the program: each entry's name, bytes,
// compression method and DOS date and time as the central directory holds
// them.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/temp_home.h"

namespace mirevak::app::testing {

struct ZipEntry {
  std::string name;
  std::string content;
  std::uint16_t method = 0;    // 8 = Deflate
  std::uint16_t dos_time = 0;  // 0 = 00:00:00
  std::uint16_t dos_date = 0;  // 0x0021 = 1980-01-01
};

inline std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Entries in archive order; empty when the file is not a readable archive.
inline std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
  std::vector<ZipEntry> entries;
  struct archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  if (archive_read_open_filename(reader, path.c_str(), 65536) == ARCHIVE_OK) {
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      ZipEntry e;
      e.name = archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry) : archive_entry_pathname(entry);
      char buffer[65536];
      for (la_ssize_t n; (n = archive_read_data(reader, buffer, sizeof buffer)) > 0;) e.content.append(buffer, n);
      entries.push_back(std::move(e));
    }
  }
  archive_read_free(reader);

  // Method, time and date from the central directory headers.
  const std::string bytes = read_text(path);
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < entries.size(); ++i) index[entries[i].name] = i;
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos && at + 46 <= bytes.size();
       at = bytes.find("PK\x01\x02", at + 4)) {
    const std::string name = bytes.substr(at + 46, le16(bytes, at + 28));
    auto it = index.find(name);
    if (it == index.end()) continue;
    auto& e = entries[it->second];
    e.method = le16(bytes, at + 10);
    e.dos_time = le16(bytes, at + 12);
    e.dos_date = le16(bytes, at + 14);
  }
  return entries;
}

inline std::vector<std::string> entry_names(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

}  // namespace mirevak::app::testing
