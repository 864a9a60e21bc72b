// A name inside the project exchanged with a link to an outside folder (or
// file) by renameat2(RENAME_EXCHANGE) in a tight loop, which anything running
// in the project can do, while one family of project file operations runs
// many rounds: whatever lands between a check and a use, nothing outside is
// read, listed, written, created, moved or deleted.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/skill_commands.h"
#include "base/base64.h"
#include "base/fs.h"
#include "base/time.h"
#include "projects/workspace_listing.h"
#include "projects/workspace_preview.h"
#include "projects/workspace_writing.h"
#include "records/supplement_task.h"
#include "support/name_exchanger.h"
#include "workflows/redraw_migration.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workbench_reset.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;

// Planted in the files of the outside folder and looked for in the text each operation answers.
constexpr std::string_view kSecret = "OUTSIDE-SECRET";
// The eight-byte PNG signature. Text appended after it tells the images apart: "inside",
// "imported" or the secret.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8);

// Follows a link standing at the file or at one of its folders, so inside a race it may run only
// while the exchanger is paused.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every time in the record is midnight, ten minutes before the time FixedClock gives, so a
// "running" record has a ten-minute-old heartbeat.
std::string stale_record(const std::string& job, const std::string& status) {
  records::SupplementTaskRecord r;
  r.jobId = job;
  r.workflow = "drama";
  r.status = status;
  r.durationSeconds = 5;
  r.outputPath = "补镜头/" + job + ".mp4";
  r.createdAt = r.updatedAt = r.heartbeatAt = "2026-01-01T00:00:00+00:00";
  return records::to_pretty(r);
}

// Every entry below `folder` (links not followed) with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by relative name, so two snapshots compare equal whatever order the folder is walked in.
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    // Whatever is not a regular file gets the fixed mark "<folder>", so an empty folder created
    // outside also changes the snapshot.
    seen[name] = it->is_regular_file() ? base::read_file(it->path()).value() : "<folder>";
  }
  return seen;
}

// The project (root) and the link's target (outside) are siblings below tmp, which also holds the
// image and the config folder used by the import.
struct Places {
  fs::path root, outside, tmp;
};

// One row of the table in race_cases(). Rows are filled by position, so the order of the fields
// matters.
struct RaceCase {
  // Also becomes the test's name, so it must stay distinct once its punctuation and blanks are
  // replaced by underscores.
  const char* family;
  std::string swapped;  // the name below the root exchanged with a link
  bool link_to_file;    // the link leads to outside/image.png, not the folder
  int rounds;
  // Run with the exchanger paused before each round (may be empty).
  std::function<void(const Places&)> setup;
  // One round: what the operation answered (names, texts, paths), empty
  // when it failed; and whether it succeeded.
  std::function<std::pair<bool, std::string>(const Places&)> run;
};

// Turns a result into what RaceCase::run answers. A failure gives empty text, which passes the
// search for forbidden words: losing a round to the exchange is allowed, leaking is not. T cannot
// be deduced from a lambda, so callers spell it out.
template <class T>
std::pair<bool, std::string> answered(const Result<T>& result, const std::function<std::string(const T&)>& text) {
  if (!result) return {false, ""};
  return {true, text(*result)};
}

// The path matters most here: a listing that went through the link would contain outside-only.txt,
// a name that exists nowhere inside.
std::string names_of(const std::vector<projects::WorkspaceEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += e.path + " " + e.modifiedAt + " " + std::to_string(e.size.value_or(0)) + "\n";
  return out;
}

// An entry without a thumbnail gives empty text, and its round still counts as a success.
std::string thumbnail_of(const projects::WorkspaceEntry& entry) { return entry.thumbnailDataUrl.value_or(""); }
std::string content_of(const projects::WorkspaceFilePreview& preview) { return preview.content; }

// An image created in "sub", answered with its thumbnail.
std::pair<bool, std::string> create_image(const Places& p) {
  // The new image differs from outside/image.png after the signature, so a thumbnail made from the
  // wrong file shows in its base64 text.
  return answered<projects::WorkspaceEntry>(
      projects::write_workspace_file_base64(p.root, "image.png", base::encode_base64(kPng + "inside"), "sub"),
      thumbnail_of);
}

// Stands still at ten minutes past the times in stale_record, so each round of the supplement and
// reset cases sees the same age.
class FixedClock : public base::Clock {
 public:
  base::TimePoint now() const override { return base::parse_rfc3339("2026-01-01T00:10:00+00:00").value(); }
  base::SteadyPoint steady_now() const override { return {}; }
};

// A legacy source-video folder with a few clips to move into an empty
// current one.
std::function<void(const Places&)> legacy_folder(std::string name) {
  // The name is captured by value because the returned setup lives on in the static table. Each
  // call rebuilds both folders, since a successful migration has emptied the legacy one.
  return [name](const Places& p) {
    fs::remove_all(p.root / "原视频");
    fs::create_directories(p.root / "原视频");
    fs::remove_all(p.root / name);
    // Several clips and a nested folder make the move take many steps, so an exchange can land
    // between them. clip0.mp4 also exists outside, with the secret in it.
    for (int i = 0; i < 5; ++i) put(p.root / name / ("clip" + std::to_string(i) + ".mp4"), "clip");
    put(p.root / name / "nested/deep.mp4", "clip");
  };
}

// Answers no text, so for migrations only the final comparison of the outside folder can show a
// leak.
std::pair<bool, std::string> migrate(const Places& p) { return {bool(migrate_redraw_legacy_folders(p.root)), ""}; }

const std::vector<RaceCase>& race_cases() {
  // Static, like the table below, so the lambdas can use it without a capture and references to
  // the rows stay valid after the return.
  static const FixedClock clock;
  static const std::vector<RaceCase> cases = {
      {"listing",
       "sub",
       false,
       1500,
       {},
       [](const Places& p) {
         return answered<std::vector<projects::WorkspaceEntry>>(projects::list_workspace_entries(p.root, "sub"),
                                                                names_of);
       }},
      {"index",
       "sub",
       false,
       600,
       {},
       [](const Places& p) {
         // Starts at the root and meets "sub" during the walk, where the listing case names it
         // directly.
         return answered<std::vector<projects::WorkspaceEntry>>(projects::collect_workspace_index(p.root), names_of);
       }},
      {"stat",
       "sub",
       false,
       1500,
       {},
       [](const Places& p) {
         // The answer is a path, so the entry in the forbidden list that catches a resolved link
         // is the outside folder's own path.
         return answered<fs::path>(projects::workspace_path_folder(p.root, "sub/note.txt"),
                                   [](const fs::path& f) { return f.string(); });
       }},
      {"read",
       "sub",
       false,
       1500,
       {},
       [](const Places& p) {
         // The outside folder has a note.txt too, so following the link would give the secret and
         // not merely a missing file.
         return answered<projects::WorkspaceFilePreview>(projects::read_workspace_file_preview(p.root, "sub/note.txt"),
                                                         content_of);
       }},
      {"text for the agent's context",
       "sub",
       false,
       1500,
       {},
       [](const Places& p) {
         auto text = agent::read_project_text_file(p.root, "sub/note.txt");
         return std::pair<bool, std::string>{text.has_value(), text.value_or("")};
       }},
      {"write",
       "sub",
       false,
       1000,
       {},
       [](const Places& p) {
         // A write through the link shows up in the outside snapshot, as a changed note.txt or as
         // a leftover temporary file.
         return answered<projects::WorkspaceFilePreview>(
             projects::write_workspace_file(p.root, "sub/note.txt", "written"), content_of);
       }},
      {"create and thumbnail", "sub", false, 1000, {}, create_image},
      {"thumbnail of a renamed-over file", "sub/image.png", true, 200,
       [](const Places& p) {
         // Both names are cleared first because a round can leave either the file or the link at
         // each. fs::remove deletes a link itself, whereas put on a remaining link would write
         // into outside/image.png.
         fs::remove(p.root / "sub/image.png");
         fs::remove(p.root / "sub/image.png.link");
         put(p.root / "sub/image.png", kPng + "inside");
         // Made here already on the first call, before the race starts, which is why the test body
         // checks for an existing link before creating its own.
         fs::create_symlink(p.outside / "image.png", p.root / "sub/image.png.link");
       },
       create_image},
      {"import and its folders", "sub", false, 300, [](const Places& p) { fs::remove_all(p.root / "sub/new"); },
       [](const Places& p) {
         // The setup removes sub/new before each round, so the import has to create both folders
         // again while "sub" is being exchanged.
         return answered<projects::WorkspaceEntry>(
             projects::copy_file_into_workspace(p.root, (p.tmp / "image.png").string(), "sub/new/deeper",
                                                p.tmp / "config"),
             thumbnail_of);
       }},
      {"migration, destination swapped", "原视频", false, 200, legacy_folder("原片"), migrate},
      {"migration, source swapped", "源视频", false, 200, legacy_folder("源视频"), migrate},
      {"supplement dismiss", ".mirevak/runs/supplement_tasks", false, 200,
       [](const Places& p) {
         // Written afresh so that each round dismisses a finished record, whatever the round
         // before did to it.
         put(p.root / ".mirevak/runs/supplement_tasks/done.json", stale_record("done", "success"));
       },
       [](const Places& p) {
         return answered<records::SupplementTaskRecord>(dismiss_supplement_task(p.root, "done", clock.now()),
                                                        [](const auto& r) { return records::to_pretty(r); });
       }},
      {"supplement recover", ".mirevak/runs/supplement_tasks", false, 200,
       [](const Places& p) { put(p.root / ".mirevak/runs/supplement_tasks/job.json", stale_record("job", "running")); },
       [](const Places& p) {
         // The outside folder holds a "running" job.json with the same old heartbeat, so a
         // recovery that followed the link would find a record to change there.
         return answered<std::vector<records::SupplementTaskRecord>>(recover_supplement_tasks(p.root, {}, clock.now()),
                                                                     [](const auto& list) {
                                                                       std::string out;
                                                                       for (const auto& r : list)
                                                                         out += records::to_pretty(r);
                                                                       return out;
                                                                     });
       }},
      {"workbench reset history", ".mirevak/workbench-history", false, 200,
       [](const Places& p) {
         // The iterator would follow a link at this name, so the real folder must stand here while
         // the exchanger is paused. fs::remove does not descend and throws on a folder that is not
         // empty.
         for (const auto& entry : fs::directory_iterator(p.root / ".mirevak/workbench-history")) fs::remove(entry);
       },
       [](const Places& p) {
         return answered<DramaWorkbenchResetResult>(reset_drama_workbench(p.root, clock),
                                                    [](const auto& r) { return r.backupPath.value_or(""); });
       }},
  };
  return cases;
}

// The parameter is an index into race_cases().
class ProjectFileRace : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ProjectFileRace, NothingOutsideIsTouchedWhileANameIsExchangedWithALink) {
  {
    const RaceCase& c = race_cases()[GetParam()];
    // Canonical, so that the outside path in the forbidden list equals the one an operation would
    // get by resolving the link. The process id and the index keep tests running at once apart.
    const fs::path tmp = fs::canonical(fs::temp_directory_path()) /
                         ("mv-race-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    fs::remove_all(tmp);
    const Places p{tmp / "p", tmp / "outside", tmp};
    // The outside folder holds what each operation would find there.
    put(p.outside / "note.txt", std::string(kSecret));
    put(p.outside / "image.png", kPng + std::string(kSecret));
    put(p.outside / "job.json", stale_record("job", "running"));
    put(p.outside / "done.json", stale_record("done", "success"));
    put(p.outside / "clip0.mp4", std::string(kSecret));
    // Has no counterpart in the project, so its name in an answer proves that the outside folder
    // was listed.
    put(p.outside / "outside-only.txt", std::string(kSecret));
    put(tmp / "image.png", kPng + "imported");
    fs::create_directories(tmp / "config");
    put(p.root / "sub/note.txt", "inside");
    put(p.root / ".mirevak/workbench.json", "{\"inside\": true}\n");
    put(p.root / ".mirevak/runs/supplement_tasks/job.json", stale_record("job", "success"));
    // RENAME_EXCHANGE needs both names to exist, so every folder that a case swaps is created
    // before the race.
    fs::create_directories(p.root / ".mirevak/workbench-history");
    fs::create_directories(p.root / "原视频");
    fs::create_directories(p.root / "源视频");
    const fs::path swapped = p.root / c.swapped;
    if (c.setup) c.setup(p);
    const fs::path link = swapped.string() + ".link";
    // symlink_status looks at the link itself. Creating it a second time would throw when the
    // setup has already made one.
    if (!fs::exists(fs::symlink_status(link)))
      fs::create_symlink(c.link_to_file ? p.outside / "image.png" : p.outside, link);
    const auto before = snapshot(p.outside);
    // The base64 entry is needed for thumbnails, where the secret never appears as plain text. It
    // encodes the whole outside image: 8 signature bytes and 14 of the secret.
    const std::vector<std::string> forbidden = {std::string(kSecret), "outside-only",
                                                base::encode_base64(kPng + std::string(kSecret)), p.outside.string()};

    int succeeded = 0;
    {
      // Lives only in this block, so it is gone before the outside folder is compared and the
      // temporary one removed.
      testing::NameExchanger exchanger(swapped);
      for (int round = 0; round < c.rounds; ++round) {
        if (c.setup) exchanger.paused([&] { c.setup(p); });
        exchanger.next_exchange();
        const auto [ok, seen] = c.run(p);
        succeeded += ok ? 1 : 0;
        for (const std::string& word : forbidden) ASSERT_EQ(seen.find(word), std::string::npos) << word;
      }
      // Without an exchange, and below without a success, the test would pass having proved
      // nothing.
      EXPECT_GT(exchanger.exchanges(), 0);
    }
    EXPECT_GT(succeeded, 0);
    // The outside folder holds exactly what it held: nothing replaced,
    // created, moved in or out, no temporary file of a write.
    EXPECT_EQ(snapshot(p.outside), before);
    fs::remove_all(tmp);
  }
}

// The range excludes its end, so a row added to the table gets its own test without a change here.
INSTANTIATE_TEST_SUITE_P(Families, ProjectFileRace, ::testing::Range<std::size_t>(0, race_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           std::string name = race_cases()[param.param].family;
                           // Test names may hold only letters, digits and underscores: "migration,
                           // source swapped" becomes "migration__source_swapped".
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace mirevak::workflows
