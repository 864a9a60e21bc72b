// The project and workspace commands through the running program: projects
// made, listed, changed and removed; a workspace listed, indexed, previewed,
// written and imported into; git status of a real repository; and every
// attempt to leave the project folder (by text, through a planted link, or
// into the configuration directory) refused without touching anything.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

// Each test gives a HeadlessProcess its own temporary home, sends it named commands with JSON
// arguments, and checks two things: the reply, and what the command left on disk. Most go through
// a fixture whose helpers unwrap a reply into its value or its error text; the rest start a
// process themselves because it needs a particular environment. Files, links and folders are
// planted directly with std::filesystem, so a test can set up states the commands would not make.
// Error texts are compared whole, so a command that refuses for the wrong reason fails as well,
// and rewording a message in the program means changing it here.
const std::string kOutside = "无效输入: 路径必须位于项目目录内";

// Makes the parent folders first, so callers can name nested paths directly, and replaces a file
// that is already there. Binary mode keeps CRLF and NUL bytes as given. The stream is a temporary
// that closes at the end of the statement, so the bytes are written out before the next command is
// sent.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Follows links, so reading a planted link gives the bytes of its target. A path that cannot be
// opened reads as "", the same as an empty file, so a caller that must tell the two apart checks
// for existence first.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below `folder`, with its content for files: what a command
// must leave as it was.
std::vector<std::string> snapshot(const fs::path& folder) {
  // A folder adds its relative path, such as "runs"; a file adds path and bytes, such as
  // "workbench.json=theirs". New, removed, renamed and rewritten entries therefore all change the
  // result.
  std::vector<std::string> seen;
  // The iterator does not descend into linked folders by default, so a link that points back up
  // cannot make the walk endless.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      line += "=" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    seen.push_back(line);
  }
  // Directory iteration has no specified order; without the sort two snapshots of an unchanged
  // folder could differ.
  std::sort(seen.begin(), seen.end());
  return seen;
}

// Holds the home folder and the process running on it for one test. The constructor takes extra
// environment variables so that a derived fixture can set them before the process starts.
// GoogleTest builds a new object for each test, so projects added in one test are not seen by
// another.
class ProjectCommandsTest : public ::testing::Test {
 protected:
  explicit ProjectCommandsTest(const std::map<std::string, std::string>& env = {})
      : process(fs::canonical(home.path()), env) {}

  // Must stay declared before process: members are built in this order and destroyed in reverse,
  // so the folder exists when the process starts and is removed after the process object is gone.
  store::testing::TempDir home;
  HeadlessProcess process;

  // Sends a command that must succeed and returns its value. The check is EXPECT because a fatal
  // assertion needs a function returning void; after a failure the test goes on with whatever
  // value the reply held.
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }
  // Counterpart of ok for commands that must be refused. It returns the message so the caller can
  // also check the reason.
  std::string error(const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_FALSE(reply.ok) << cmd << " " << args << " answered " << reply.value;
    return reply.error;
  }
  // The link-resolved home, the same form the process is given. Where the temporary folder is
  // itself reached through a link, an unresolved path would not equal the paths in the replies.
  fs::path root() const { return fs::canonical(home.path()); }
};

TEST_F(ProjectCommandsTest, ProjectLifecycle) {
  // No arguments at all: the name falls back to a default and the program picks the folder.
  const Json created = ok("project_create");
  EXPECT_EQ(created["name"], "Untitled project");
  EXPECT_EQ(created["managed"], false);
  const fs::path created_dir = created["path"].get<std::string>();
  EXPECT_TRUE(fs::exists(created_dir / ".mirevak/project_creation.json"));

  const Json managed = ok("project_create_managed_workspace");
  EXPECT_EQ(managed["managed"], true);
  EXPECT_TRUE(managed["name"].get<std::string>().starts_with("Quick Chat "));
  EXPECT_TRUE(fs::path(managed["path"].get<std::string>()).filename().string().starts_with("session-"));

  fs::create_directories(root() / "mine");
  // The blanks around the name are trimmed before it is stored, while the path is kept as given.
  const Json added = ok("project_add", {{"name", " Mine "}, {"path", (root() / "mine").string()}});
  EXPECT_EQ(added["name"], "Mine");
  // A missing required key is answered with the argument, the command and the key, before the
  // command does any work on the project.
  EXPECT_EQ(error("project_add", {{"name", "x"}}),
            "invalid args `path` for command `project_add`: command project_add missing required key path");

  fs::create_directories(root() / "moved");  // a project moves only to a folder that exists
  const Json renamed =
      ok("project_update", {{"projectId", added["id"]}, {"name", "Renamed"}, {"path", (root() / "moved").string()}});
  EXPECT_EQ(renamed["name"], "Renamed");
  EXPECT_EQ(renamed["path"], (root() / "moved").string());
  // The target is the folder of the project created first, and two projects may not share one
  // folder.
  EXPECT_EQ(error("project_update", {{"projectId", added["id"]}, {"path", created_dir.string()}}),
            "无效输入: 项目目录已存在");

  // One project from each way of making it: created, managed and added. The update changed the
  // third in place and did not add a fourth.
  EXPECT_EQ(ok("project_list").size(), 3u);
  EXPECT_EQ(ok("project_delete", {{"projectId", added["id"]}}), true);
  // Deleting an id that is already gone answers false and is no error, unlike the workspace
  // commands, which refuse an unknown project.
  EXPECT_EQ(ok("project_delete", {{"projectId", added["id"]}}), false);
  EXPECT_EQ(ok("project_list").size(), 2u);
  EXPECT_EQ(error("project_list_workspace_entries", {{"projectId", "project-none"}}), "无效输入: 项目不存在");
}

TEST_F(ProjectCommandsTest, WorkspaceFiles) {
  const fs::path dir = root() / "work";
  write_file(dir / "剧本/ep01.txt", "第一集\n");
  write_file(dir / "data.json", "{\"a\":1}");
  // The length is given because the text starts with NUL bytes, which would end a plain C string
  // at once: 4 bytes and then 8 make 12. The literal is split because a hex escape takes every hex
  // digit that follows, so "\x20f" would be read as one escape.
  write_file(dir / "clip.MP4", std::string("\0\0\0\x20"
                                           "ftypisom",
                                           12));
  // Present on disk but expected in neither the listing nor the index, whose counts below leave it
  // out.
  fs::create_directories(dir / "node_modules/x");
  const Json project = ok("project_add", {{"name", "Work"}, {"path", dir.string()}});
  // A reference into project, so project must outlive every use of id.
  const Json& id = project["id"];

  const Json entries = ok("project_list_workspace_entries", {{"projectId", id}});
  // Fatal, because the lines below index into the array. The three are the script folder,
  // data.json and clip.MP4.
  ASSERT_EQ(entries.size(), 3u);
  // The folder comes before the files, and its size is null because it has no byte count of its
  // own.
  EXPECT_EQ(entries[0]["name"], "剧本");
  EXPECT_EQ(entries[0]["size"], nullptr);
  // Nothing in this test makes an uploads folder; listing it still answers an empty array and not
  // an error.
  EXPECT_EQ(ok("project_list_workspace_entries", {{"projectId", id}, {"path", ".mirevak/uploads"}}), Json::array());
  const Json index = ok("project_collect_workspace_index", {{"projectId", id}});
  // The index goes into folders where the listing stays on one level: the three entries above plus
  // the script file inside the folder.
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index[3]["path"], "剧本/ep01.txt");

  // A backslash is accepted as a separator, although on Linux it is an ordinary character in a
  // file name.
  const Json text = ok("project_read_workspace_file", {{"projectId", id}, {"path", "剧本\\ep01.txt"}});
  EXPECT_EQ(text["content"], "第一集\n");
  EXPECT_EQ(text["editable"], true);
  EXPECT_EQ(ok("project_read_workspace_file", {{"projectId", id}, {"path", "data.json"}})["previewKind"], "text");
  // The upper-case extension is still recognised as video. The reply names the absolute path in
  // mediaPath, so the page can load the media from there.
  const Json video = ok("project_read_workspace_file", {{"projectId", id}, {"path", "clip.MP4"}});
  EXPECT_EQ(video["previewKind"], "video");
  EXPECT_EQ(video["mimeType"], "video/mp4");
  EXPECT_EQ(video["mediaPath"], (dir / "clip.MP4").string());

  // No expectedVersion is sent, so this write is unguarded and replaces what is there.
  const Json written =
      ok("project_write_workspace_file", {{"projectId", id}, {"path", "data.json"}, {"content", "{}"}});
  EXPECT_EQ(written["content"], "{}");
  EXPECT_EQ(read_all(dir / "data.json"), "{}");
  // The name is trimmed to "a.txt", and without a targetDirectory the file lands in the project
  // folder itself. "YQ==" decodes to the single letter "a".
  const Json attached =
      ok("project_create_workspace_file", {{"projectId", id}, {"fileName", " a.txt "}, {"contentBase64", "YQ=="}});
  EXPECT_EQ(attached["path"], "a.txt");
  // Same name as the file just created but other content, so the import below has a real conflict
  // to settle.
  write_file(root() / "outside/a.txt", "different");
  const Json imported =
      ok("project_copy_file_into_workspace", {{"projectId", id}, {"sourcePath", (root() / "outside/a.txt").string()}});
  // An import does not overwrite: the taken name gets a counter before its extension.
  EXPECT_EQ(imported["name"], "a (1).txt");
  // This command takes an absolute path and no project id, so it also answers for a folder outside
  // every project.
  const Json metadata = ok("project_get_local_file_metadata", {{"path", (root() / "outside").string()}});
  EXPECT_EQ(metadata["isDir"], true);
  EXPECT_EQ(metadata["size"], nullptr);

  EXPECT_EQ(ok("project_open_workspace_file", {{"projectId", id}, {"path", "a.txt"}}), true);
  // The folder exists, so the refusal is about its kind; folders have a command of their own.
  EXPECT_EQ(error("project_open_workspace_file", {{"projectId", id}, {"path", "剧本"}}), "无效输入: 路径不是文件");
  // A blank path is accepted here and is not refused as missing.
  EXPECT_EQ(ok("project_open_workspace_folder", {{"projectId", id}, {"path", "  "}}), true);
}

// The page's guarded writes of files the agent also writes: a write that
// names the version it read replaces the file only while it still holds
// those bytes, a create with ifAbsent never replaces anything, and whatever
// another writer put there meanwhile stays.
TEST_F(ProjectCommandsTest, GuardedWritesKeepWhatAnotherWriterPutThere) {
  const fs::path dir = root() / "guarded";
  const std::string changed = "文件在读取后已被修改，未覆盖 (the file changed since it was read and was not replaced)";
  const std::string exists = "文件已存在，未覆盖 (the file already exists and was not replaced)";
  // Starts with a byte order mark and uses CRLF line ends. The read below must hand both over
  // unchanged, or a page saving the text back would alter bytes it never touched.
  write_file(dir / "project_config.json", "\xEF\xBB\xBF{\r\n  \"a\": 1\r\n}\r\n");
  const Json id = ok("project_add", {{"name", "G"}, {"path", dir.string()}})["id"];
  auto read = [&](const std::string& path) {
    return ok("project_read_workspace_file", {{"projectId", id}, {"path", path}});
  };
  // Returns the whole reply instead of going through ok, because the same call is expected to
  // succeed in some steps and to be refused in others.
  auto write = [&](const std::string& path, const std::string& content, const Json& version) {
    return process.request("project_write_workspace_file",
                           {{"projectId", id}, {"path", path}, {"content", content}, {"expectedVersion", version}});
  };

  // Unchanged since read: written, and the answer's version serves the next write.
  const Json first = read("project_config.json");
  // The version is sent back as it came, so the rest of the test means nothing if it is missing.
  ASSERT_TRUE(first["version"].is_string());
  EXPECT_EQ(first["content"], "\xEF\xBB\xBF{\r\n  \"a\": 1\r\n}\r\n");
  const Reply saved = write("project_config.json", "{\"a\": 2}\n", first["version"]);
  ASSERT_TRUE(saved.ok) << saved.error;
  // New bytes give a new version, which is what makes the older one useless for a later write.
  EXPECT_NE(saved.value["version"], first["version"]);
  // Uses the version from the previous write's reply, without a read in between.
  EXPECT_TRUE(write("project_config.json", "{\"a\": 3}\n", saved.value["version"]).ok);
  // The version read before the page's own second write is stale now.
  EXPECT_EQ(write("project_config.json", "{\"a\": 4}\n", saved.value["version"]).error, changed);

  struct Case {
    std::string name;
    // Plays the other writer: it runs after the page has read the file and before the page writes
    // it.
    std::function<void(const fs::path&)> meanwhile;
    std::string kept;  // what the file holds afterwards ("" when it is gone)
  };
  // The first row holds 12 bytes, exactly like the page's {"page": 1} with its newline, so
  // comparing sizes would miss the change. The second row differs in length, the third has no file
  // left, and the fourth has another kind of entry under the same name.
  const std::vector<Case> cases{
      {"changed, same size", [](const fs::path& f) { write_file(f, "{\"agent\":9}\n"); }, "{\"agent\":9}\n"},
      {"changed, grown", [](const fs::path& f) { write_file(f, "{\"agent\": \"notes\"}\n"); },
       "{\"agent\": \"notes\"}\n"},
      {"removed", [](const fs::path& f) { fs::remove(f); }, ""},
      {"replaced by a link",
       [&](const fs::path& f) {
         // The expected content is read through the link, so "other" proves two things: the link
         // was not replaced by the page's text, and the text was not written through it into the
         // target.
         write_file(dir / "other.json", "other");
         fs::remove(f);
         fs::create_symlink(dir / "other.json", f);
       },
       "other"},
  };
  for (const Case& c : cases) {
    // The distance from the first element is the row number, giving doc-0.json, doc-1.json and so
    // on. This works only while c is a reference into cases and not a copy.
    const fs::path file = dir / ("doc-" + std::to_string(&c - cases.data()) + ".json");
    write_file(file, "{\"page\": 1}\n");
    const Json before = read(file.filename().string());
    c.meanwhile(file);
    // The removed file gives the same answer as a changed one: a guarded write does not bring back
    // what another writer deleted.
    EXPECT_EQ(write(file.filename().string(), "{\"page\": 2}\n", before["version"]).error, changed) << c.name;
    // The existence check turns a missing file into "", matching the kept value of the removed
    // case.
    EXPECT_EQ(fs::exists(file) ? read_all(file) : "", c.kept) << c.name;
  }

  // Created only while absent: once, then never over the file another writer made.
  auto create = [&](const std::string& name, const std::string& base64) {
    return process.request("project_create_workspace_file",
                           {{"projectId", id}, {"fileName", name}, {"contentBase64", base64}, {"ifAbsent", true}});
  };
  const Reply made = create("new.json", "e30K");  // "{}\n"
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(read_all(dir / "new.json"), "{}\n");
  // Other content than the first time, so an overwrite would show in the read that follows.
  EXPECT_EQ(create("new.json", "eyJhIjoxfQo=").error, exists);
  EXPECT_EQ(read_all(dir / "new.json"), "{}\n");
  // A link to nothing: fs::exists reports false for it, yet the name is taken. Opening it for
  // writing would create the target "nowhere", which is why that path is checked afterwards.
  fs::create_symlink(dir / "nowhere", dir / "dangling.json");
  EXPECT_EQ(create("dangling.json", "e30K").error, exists);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // Without ifAbsent the command replaces, as its other callers expect.
  EXPECT_TRUE(process
                  .request("project_create_workspace_file",
                           {{"projectId", id}, {"fileName", "new.json"}, {"contentBase64", "eyJhIjoxfQo="}})
                  .ok);
  EXPECT_EQ(read_all(dir / "new.json"), "{\"a\":1}\n");
  // A text that is not UTF-8, written against a version it does not hold,
  // is refused as changed.
  write_file(dir / "latin1.txt", "caf\xE9");
  // The version is made up and does not match the file. With a matching version the same kind of
  // file is refused for its encoding instead, as the next test shows, so the version is judged
  // first.
  EXPECT_EQ(write("latin1.txt", "x", "1-00").error, changed);
  EXPECT_EQ(read_all(dir / "latin1.txt"), "caf\xE9");
}

// A text file that is not UTF-8 is shown with U+FFFD for each maximal
// ill-formed sequence and is not editable; no write replaces it, whatever
// version it names, so its bytes survive. A project document the page
// parses is still refused.
TEST_F(ProjectCommandsTest, TextThatIsNotUtf8IsShownButNeverWritten) {
  const fs::path dir = root() / "encodings";
  const std::string not_utf8 = "无效输入: 文件不是 UTF-8 文本";
  fs::create_directories(dir);
  const Json id = ok("project_add", {{"name", "E"}, {"path", dir.string()}})["id"];
  // Sends asDocument only when asked, so the plain read is tested with the key absent and not with
  // it set to false.
  auto read = [&](const std::string& path, bool as_document = false) {
    Json args{{"projectId", id}, {"path", path}};
    if (as_document) args["asDocument"] = true;
    return process.request("project_read_workspace_file", args);
  };
  auto write = [&](const std::string& path, const Json& version) {
    Json args{{"projectId", id}, {"path", path}, {"content", "replaced\n"}};
    // A null version leaves the key out, which makes the write unguarded.
    if (!version.is_null()) args["expectedVersion"] = version;
    return process.request("project_write_workspace_file", args);
  };

  struct Case {
    // bytes goes to disk and shown is the content expected back; the two are equal exactly when
    // utf8 is true.
    std::string name, bytes, shown;
    bool utf8;
  };
  // In the first row each accented letter is one byte that opens a longer sequence and is followed
  // by a plain character, so each becomes one U+FFFD. When adding rows, keep hex digits from
  // following a hex escape directly, since they would become part of it.
  const std::vector<Case> cases{
      {"latin1.txt", "caf\xE9 cr\xE8me\n", "caf\uFFFD cr\uFFFDme\n", false},
      // "中文" in GBK: no byte pair of it is a UTF-8 sequence.
      {"gbk.txt", "\xD6\xD0\xCE\xC4", "\uFFFD\uFFFD\uFFFD\uFFFD", false},
      // "中" cut after two of its three bytes: one replacement for the two.
      {"cut.md", "ab\xE4\xB8", "ab\uFFFD", false},
      {"utf8.txt", "中文 café\n", "中文 café\n", true},
  };
  for (const Case& c : cases) {
    write_file(dir / c.name, c.bytes);
    const Reply shown = read(c.name);
    ASSERT_TRUE(shown.ok) << c.name << ": " << shown.error;
    EXPECT_EQ(shown.value["content"], c.shown) << c.name;
    EXPECT_EQ(shown.value["editable"], c.utf8) << c.name;
    // The key is present only for ill-formed text, so its presence is the signal and not its
    // value.
    EXPECT_EQ(shown.value.contains("notUtf8"), !c.utf8) << c.name;
    // Size counts the bytes on disk, not the text shown. For latin1.txt that is 11, while the
    // shown text takes 15 because each U+FFFD is three bytes in UTF-8.
    EXPECT_EQ(shown.value["size"], c.bytes.size()) << c.name;
    // The control row: a well-formed file in the same folder is written normally, so the refusals
    // of the other rows come from their encoding.
    if (c.utf8) {
      const Reply saved = write(c.name, shown.value["version"]);
      EXPECT_TRUE(saved.ok) << c.name << ": " << saved.error;
      EXPECT_EQ(read_all(dir / c.name), "replaced\n") << c.name;
      continue;
    }
    // The version is the current one, so the guard has no objection and the encoding alone stops
    // the write. The next line shows that leaving the version out does not get past it either.
    EXPECT_EQ(write(c.name, shown.value["version"]).error, not_utf8) << c.name;
    EXPECT_EQ(write(c.name, Json()).error, not_utf8) << c.name;
    EXPECT_EQ(read_all(dir / c.name), c.bytes) << c.name;
    // As a document the file is refused outright: parsing text with replacement characters would
    // work on content the file does not hold.
    EXPECT_EQ(read(c.name, true).error, not_utf8) << c.name;
  }

  // Judged whole, past any one read: a file that turns ill-formed only far
  // beyond the viewer's limit is still never replaced.
  const std::string long_text = std::string(300 * 1024, 'a') + "\xE9";
  write_file(dir / "long.txt", long_text);
  EXPECT_EQ(write("long.txt", Json()).error, not_utf8);
  EXPECT_EQ(read_all(dir / "long.txt"), long_text);
}

TEST_F(ProjectCommandsTest, EveryEscapeIsRefusedAndTouchesNothing) {
  const fs::path dir = root() / "p";
  write_file(root() / "secret.txt", "keep");
  write_file(dir / "ok.txt", "x");
  // Two kinds of planted link: one straight to a file, and one to the folder above the project,
  // through which everything in the home can be named.
  fs::create_symlink(root() / "secret.txt", dir / "leak.txt");
  fs::create_symlink(root(), dir / "up");
  const Json id = ok("project_add", {{"name", "P"}, {"path", dir.string()}})["id"];

  // In turn: climbing out by text, the same behind a leading slash, a link to a file, a path
  // through a linked folder, and a drive-letter path, which on Linux would otherwise pass as a
  // plain relative name.
  for (const std::string path : {"../secret.txt", "/../secret.txt", "leak.txt", "up/secret.txt", "C:/x"}) {
    EXPECT_EQ(error("project_read_workspace_file", {{"projectId", id}, {"path", path}}), kOutside) << path;
    EXPECT_EQ(error("project_write_workspace_file", {{"projectId", id}, {"path", path}, {"content", "pwned"}}),
              kOutside)
        << path;
    // Two of these paths lead to a file, yet listing them answers the containment refusal and not
    // that they are no folder: where a path leads is judged before what it is.
    EXPECT_EQ(error("project_list_workspace_entries", {{"projectId", id}, {"path", path}}), kOutside) << path;
    EXPECT_EQ(error("project_open_workspace_file", {{"projectId", id}, {"path", path}}), kOutside) << path;
  }
  EXPECT_EQ(error("project_create_workspace_file",
                  {{"projectId", id}, {"fileName", "x.txt"}, {"targetDirectory", "up"}, {"contentBase64", "YQ=="}}),
            kOutside);
  // A file name with a separator is refused for its form, with its own message, whether or not the
  // path would leave the project.
  EXPECT_EQ(
      error("project_create_workspace_file", {{"projectId", id}, {"fileName", "../x.txt"}, {"contentBase64", "YQ=="}}),
      "无效输入: 文件名不能包含路径");
  // The source is a proper file of the project, so only the target can be the reason. "up/new"
  // does not exist yet, so the link has to be noticed in the part of the path that does.
  EXPECT_EQ(error("project_copy_file_into_workspace",
                  {{"projectId", id}, {"sourcePath", (dir / "ok.txt").string()}, {"targetDirectory", "up/new"}}),
            kOutside);
  // The writes to leak.txt, up/secret.txt and ../secret.txt would all have changed this file.
  EXPECT_EQ(read_all(root() / "secret.txt"), "keep");
  // Both refused creations, through "up" and with "../x.txt", would have landed at this one path.
  // The next line covers the folder the refused import would have made.
  EXPECT_FALSE(fs::exists(root() / "x.txt"));
  EXPECT_FALSE(fs::exists(root() / "new"));

  // The page may load media of a project, never files of the configuration directory.
  write_file(dir / "shot.png", "png");
  EXPECT_EQ(ok("project_allow_asset_file", {{"path", (dir / "shot.png").string()}}), true);
  // Same name and content as the picture granted above, so location is the only difference between
  // the grant and the refusal.
  write_file(process.config_dir() / "shot.png", "png");
  // Refused for its type, while the picture in the same folder is refused for its place; the two
  // messages show that both checks exist.
  EXPECT_EQ(error("project_allow_asset_file", {{"path", (process.config_dir() / "mirevakvorn.sqlite").string()}}),
            "授权本地媒体文件失败: 不是媒体文件");
  EXPECT_EQ(error("project_allow_asset_file", {{"path", (process.config_dir() / "shot.png").string()}}),
            "授权本地媒体文件失败: 不能授权配置目录中的文件");
  EXPECT_EQ(error("project_allow_asset_file", {{"path", " "}}), "文件路径不能为空");
}

// Media the user attached from outside every project may be shown: the
// file attached itself and files below a folder attached, nothing beside
// them, and never a file of the configuration directory reached from there.
TEST_F(ProjectCommandsTest, MediaAttachedFromOutsideMayBeShownAndNothingBesideIt) {
  const fs::path dir = root() / "p";
  const fs::path outside = root() / "outside";
  fs::create_directories(dir);
  // "pics-other" begins with the letters of "pics", so a comparison of path text without regard to
  // the separator would grant it. beside.png shares a folder with the attached single.png but was
  // not attached.
  for (const char* name : {"pics/a.png", "pics/deeper/b.mp4", "pics-other/c.png", "single.png", "beside.png"})
    write_file(outside / name, "media");
  write_file(process.config_dir() / "config.png", "secret");
  // A hard link has no target to resolve: its path truly lies in the attached folder. Refusing it
  // takes more than resolving the path; the file itself has to be recognised as one of the
  // configuration directory.
  fs::create_hard_link(process.config_dir() / "config.png", outside / "pics/linked.png");
  // Sits below the attached folder but leads to a file that was not attached.
  fs::create_symlink(outside / "beside.png", outside / "pics/link-out.png");
  const Json project = ok("project_add", {{"name", "P"}, {"path", dir.string()}})["id"];
  const Json conversation = ok("conversation_create", {{"projectId", project}})["id"];
  // The two shapes an attachment can have here: a folder marked as an external reference with its
  // flags, and a single file with just a name and a path.
  const Json attachments = {{"attachments",
                             {{{"name", "pics"},
                               {"path", (outside / "pics").string()},
                               {"externalPath", (outside / "pics").string()},
                               {"mode", "external_reference"},
                               {"isDirectory", true}},
                              {{"name", "single.png"}, {"path", (outside / "single.png").string()}}}}};
  // The grants rest on this stored message, so it must be appended before any file is asked for.
  // The attachments travel as JSON text inside a string field, hence the dump.
  ok("conversation_append_message", {{"conversationId", conversation},
                                     {"role", "user"},
                                     {"content", "see these"},
                                     {"metadataJson", attachments.dump()}});

  const std::string outside_refused = "授权本地媒体文件失败: 文件不在项目目录或录屏目录内";
  struct Case {
    fs::path file;
    std::string answer;  // empty: granted
  };
  // The third path is granted because it comes out at the attached single.png once ".." is
  // resolved, not because it starts with the attached folder. The last one lies below that folder
  // and is refused all the same, so the configuration rule outranks the attachment.
  const std::vector<Case> cases = {
      {outside / "pics/a.png", ""},
      {outside / "pics/deeper/b.mp4", ""},
      {outside / "pics/../single.png", ""},
      {outside / "pics-other/c.png", outside_refused},
      {outside / "beside.png", outside_refused},
      {outside / "pics/link-out.png", outside_refused},
      {outside / "pics/linked.png", "授权本地媒体文件失败: 不能授权配置目录中的文件"},
  };
  for (const Case& c : cases) {
    const Reply reply = process.request("project_allow_asset_file", {{"path", c.file.string()}});
    if (c.answer.empty()) {
      EXPECT_TRUE(reply.ok) << c.file << ": " << reply.error;
    } else {
      EXPECT_EQ(reply.error, c.answer) << c.file;
    }
  }
}

TEST_F(ProjectCommandsTest, GitStatusOfARealRepository) {
  const fs::path dir = root() / "repo";
  fs::create_directories(dir);
  const Json id = ok("project_add", {{"name", "Repo"}, {"path", dir.string()}})["id"];
  // A folder without a repository is a normal answer with a null branch, and not an error.
  EXPECT_EQ(ok("project_get_workspace_git_status", {{"projectId", id}}),
            Json::parse(R"({"isRepo":false,"branch":null,"clean":true,"entries":[]})"));
  // Naming the branch keeps the expected text independent of the default branch in the user's git
  // settings. The quotes hold the path together in the shell, and the check is fatal because the
  // rest needs the repository.
  ASSERT_EQ(std::system(("git -C '" + dir.string() + "' init -q -b main").c_str()), 0);
  write_file(dir / "new.txt", "n");
  // There is no commit yet, so the branch field carries a sentence and not a bare name. One
  // untracked file is enough to make the state not clean.
  EXPECT_EQ(ok("project_get_workspace_git_status", {{"projectId", id}}),
            Json::parse(R"({"isRepo":true,"branch":"No commits yet on main","clean":false,)"
                        R"("entries":[{"path":"new.txt","status":"untracked"}]})"));
}

// Projects created with a workflow get their workspace, and the workspace
// commands repair without rewriting what is current.
TEST_F(ProjectCommandsTest, RedrawProjectIsPreparedWhenCreatedAndRepairedOnRequest) {
  // Only the skill path is given; the project type is derived from it.
  const Json project = ok("project_create", {{"name", "转绘"}, {"workflowSkillPath", "redraw/SKILL.md"}});
  EXPECT_EQ(project["projectType"], "redraw");
  const fs::path dir = project["path"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(dir / "视频分析/分析结果/原片资产"));
  EXPECT_TRUE(fs::exists(dir / ".mirevak/capabilities.json"));

  const Json first = ok("project_ensure_redraw_workspace", {{"projectId", project["id"]}});
  // The reply lists the whole layout in directories and only the additions in createdDirectories.
  // Here creation had already made everything, so the second list is empty.
  EXPECT_EQ(first["directories"].size(), 28u);
  EXPECT_EQ(first["createdDirectories"], Json::array());
  EXPECT_EQ(first["createdFiles"], Json::array());

  // Loading a redraw project already repairs it, so the command finds
  // nothing left to add.
  fs::remove(dir / ".mirevak/capabilities.json");
  fs::remove_all(dir / "合成");
  const Json repaired = ok("project_ensure_redraw_workspace", {{"projectId", project["id"]}});
  EXPECT_EQ(repaired["createdFiles"], Json::array());
  EXPECT_TRUE(fs::is_directory(dir / "合成"));
  EXPECT_TRUE(fs::exists(dir / ".mirevak/capabilities.json"));
  EXPECT_EQ(process.request("project_ensure_redraw_workspace", {{"projectId", "project-none"}}).error,
            "无效输入: 项目不存在");
}

// A file where a working folder belongs is the user's: the project still
// opens and works, and only what needs that folder refuses, naming it
// inside the project.
TEST_F(ProjectCommandsTest, AFileWhereARedrawFolderBelongsBlocksOnlyThatFolder) {
  const Json project = ok("project_create", {{"name", "挡住"}, {"workflowSkillPath", "redraw/SKILL.md"}});
  const fs::path dir = project["path"].get<std::string>();
  // Puts a plain file under the name of a layout folder, so making that folder again cannot work.
  fs::remove_all(dir / "目标资产");
  write_file(dir / "目标资产", "the user's file");
  // Also missing, but free to be made again: it shows whether the repair carries on past the
  // blocked folder.
  fs::remove_all(dir / "合成");

  // Listing loads the project, and loading is what runs the repair checked below.
  const Json entries = ok("project_list_workspace_entries", {{"projectId", project["id"]}});
  EXPECT_FALSE(entries.empty());
  EXPECT_TRUE(fs::is_directory(dir / "合成")) << "the other folders are still repaired";
  const std::string blocked = "无效输入: 目标路径不是目录: 目标资产";
  // The folder asked for is one level deeper, but the message names the entry that is in the way,
  // relative to the project and without the path on this machine.
  EXPECT_EQ(error("project_create_workspace_file", {{"projectId", project["id"]},
                                                    {"fileName", "林晓_主图生图提示词.txt"},
                                                    {"targetDirectory", "目标资产/角色"},
                                                    {"contentBase64", "eA=="}}),
            blocked);
  EXPECT_EQ(read_all(dir / "目标资产"), "the user's file");
  // The full layout is still reported with the same 28 folders as an unblocked project, because
  // the list describes the layout and not what could be made.
  EXPECT_EQ(ok("project_ensure_redraw_workspace", {{"projectId", project["id"]}})["directories"].size(), 28u);
}

TEST_F(ProjectCommandsTest, DramaProjectGetsItsWorkspaceFromTheCommand) {
  const Json project = ok(
      "project_create", {{"name", "短剧"}, {"projectType", "drama-gen"}, {"workflowSkillPath", "drama-gen/SKILL.md"}});
  const fs::path dir = project["path"].get<std::string>();
  // Unlike a redraw project, creating this one does not lay out its folders; that waits for the
  // command below.
  EXPECT_FALSE(fs::exists(dir / "剧本"));

  const Json result = ok("project_ensure_drama_workspace", {{"projectId", project["id"]}, {"projectName", "短剧"}});
  EXPECT_EQ(result["directories"].size(), 37u);
  // Arrays compare element by element, so the order of the files is part of what is checked.
  EXPECT_EQ(result["createdFiles"],
            Json::array({".mirevak/project.json", ".mirevak/artifacts.json", ".mirevak/capabilities.json",
                         ".mirevak/workbench.json", ".mirevak/uploads/index.json", ".mirevak/agent_context.md"}));
  EXPECT_TRUE(fs::is_directory(dir / "合成/音频"));
  // A second run finds everything in place and adds nothing, so repeating the command does no harm
  // to existing work.
  const Json again = ok("project_ensure_drama_workspace", {{"projectId", project["id"]}});
  EXPECT_EQ(again["createdDirectories"], Json::array());
  EXPECT_EQ(again["createdFiles"], Json::array());

  const Json reset = ok("project_reset_drama_workbench", {{"projectId", project["id"]}});
  // The path is relative to the project, which is why it is joined to dir before looking for the
  // file.
  const std::string backup = reset["backupPath"].get<std::string>();
  EXPECT_TRUE(backup.starts_with(".mirevak/workbench-history/workbench-"));
  EXPECT_TRUE(fs::is_regular_file(dir / backup));

  EXPECT_EQ(ok("project_list_supplement_tasks", {{"projectId", project["id"]}}), Json::array());
  EXPECT_EQ(ok("project_recover_supplement_tasks", {{"projectId", project["id"]}}), Json::array());
  // A job id becomes the name of a record file, as with b.json in a later test, so an id with path
  // parts is refused by its form.
  EXPECT_EQ(process.request("project_dismiss_supplement_task", {{"projectId", project["id"]}, {"jobId", "../x"}}).error,
            "补镜头 jobId 无效");
}

TEST(WorkflowProjectTypes, ComeFromTheInstalledSkillsOfTheResourceFolder) {
  store::testing::TempDir home;
  const fs::path resources = fs::canonical(home.path()) / "resources";
  // The skill must be on disk before the command asks for it, and the process learns of the folder
  // through its environment, so this test builds its own instead of using the fixture.
  fs::create_directories(resources / "agent-skills/redraw");
  // The title in the reply comes from the name line of this header, while the skill path comes
  // from where the file lies below agent-skills.
  std::ofstream(resources / "agent-skills/redraw/SKILL.md") << "---\nname: Video Redraw\ndescription: d\n---\n";
  HeadlessProcess process(fs::canonical(home.path()), {{"MIREVAK_RESOURCE_DIR", resources.string()}});
  Reply reply = process.request("project_list_workflow_project_types", Json::object());
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_EQ(reply.value.size(), 1u);
  EXPECT_EQ(reply.value[0]["title"], "Video Redraw");
  EXPECT_EQ(reply.value[0]["workflowSkillPath"], "redraw/SKILL.md");
}

// Canvas actions and the workspace saver run the stand-in skill scripts
// with the real Node; only files inside the project reach the page.
TEST(WorkflowScripts, CanvasActionsAndTheSaverRunTheInstalledScripts) {
  store::testing::TempDir home;
  const fs::path resources = fs::path(MV_TEST_SOURCE_DIR) / "fixtures" / "skills";
  HeadlessProcess process(fs::canonical(home.path()), {{"MIREVAK_RESOURCE_DIR", resources.string()}});
  // A local version of the fixture's helper, since this test has no fixture. It captures process
  // by reference and so must not outlive it.
  auto ok = [&](const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.error;
    return reply.value;
  };
  const Json project = ok("project_create", {{"name", "剧"}});
  const fs::path dir = project["path"].get<std::string>();

  const Json echoed = ok("project_run_drama_canvas_action",
                         {{"projectId", project["id"]}, {"action", "echo"}, {"payload", {{"x", 1}}}});
  // One changed file, although four asset paths come back: the two lists are filled separately.
  EXPECT_EQ(echoed["changedFiles"], Json::array({"echo.png"}));
  EXPECT_EQ(echoed["assetPaths"].size(), 4u);
  EXPECT_EQ(echoed["completedAt"], nullptr);
  EXPECT_TRUE(fs::exists(dir / "echo.png"));

  // Without a login the narrator voice action stops before anything runs.
  fs::remove_all(dir / ".mirevak/tmp");
  const Reply narrator =
      process.request("project_run_redraw_canvas_action",
                      {{"projectId", project["id"]}, {"action", "generate-narrator-voice"}, {"payload", nullptr}});
  EXPECT_EQ(narrator.error, "当前登录状态缺少 Mirevak API Key，请重新登录后再试");
  EXPECT_FALSE(fs::exists(dir / ".mirevak/tmp"));

  // An empty baseContent stands for a file the page has not seen before.
  const Json saved = ok("project_save_workspace_artifact", {{"projectId", project["id"]},
                                                            {"path", "EP01.txt"},
                                                            {"content", "新"},
                                                            {"baseContent", ""},
                                                            {"confirmVideoImpact", false}});
  EXPECT_EQ(saved["status"], "saved");
  EXPECT_EQ(saved["file"]["path"], "EP01.txt");
  const Json confirm = ok("project_save_workspace_artifact", {{"projectId", project["id"]},
                                                              {"path", "confirm.txt"},
                                                              {"content", "x"},
                                                              {"baseContent", ""},
                                                              {"confirmVideoImpact", false}});
  // The call succeeds without a saved file, so a page must look at the result and not take an ok
  // reply as proof of a write.
  EXPECT_EQ(confirm["file"], nullptr);
  EXPECT_EQ(process
                .request("project_save_workspace_artifact", {{"projectId", "project-none"},
                                                             {"path", "a"},
                                                             {"content", "x"},
                                                             {"baseContent", ""},
                                                             {"confirmVideoImpact", false}})
                .error,
            "无效输入: 项目不存在");
}

// Writes and reads stay inside the project: a linked hidden or layout
// folder never carries a workflow's set-up, reset, supplement record or
// script input elsewhere; the grouping-plan guard sees the path a write
// really reaches; a NUL byte never cuts a path; the saver script never runs
// on a path outside the project; the login state is never copied into a
// project; and only an existing folder (not the root) becomes a project.
class ProjectContainmentTest : public ProjectCommandsTest {
 protected:
  // The environment goes through the base constructor because the process starts there; setting it
  // in this body would come too late.
  ProjectContainmentTest()
      : ProjectCommandsTest({{"MIREVAK_RESOURCE_DIR", (fs::path(MV_TEST_SOURCE_DIR) / "fixtures/skills").string()}}) {}
  // Initialised after the base class, so home already exists when root() is called.
  fs::path base = root();
};

// A ".mirevak" that links out of the project: adding, listing, repairing,
// resetting, supplement tasks and canvas actions all leave its target as
// it was, and answer the containment refusal where they would write.
TEST_F(ProjectContainmentTest, LinkedHiddenFolderReceivesNothing) {
  const fs::path outside = base / "elsewhere";
  // A well-formed record with a matching id: if the commands followed the link they would find a
  // task to list and to dismiss.
  write_file(outside / "runs/supplement_tasks/a.json", R"({"jobId":"a"})");
  write_file(outside / "workbench.json", "theirs");
  // Taken before either project is added, so anything that adding itself wrote would show up too.
  const auto before = snapshot(outside);
  for (const char* name : {"redraw", "plain"}) {
    fs::create_directories(base / name);
    // Both projects link to the same folder, so one snapshot covers the two of them.
    fs::create_symlink(outside, base / name / ".mirevak");
  }

  // Adding a redraw project prepares its workspace; listing repairs it.
  EXPECT_EQ(error("project_add",
                  {{"name", "R"}, {"path", (base / "redraw").string()}, {"workflowSkillPath", "redraw/SKILL.md"}}),
            kOutside);
  // Without a workflow there is nothing to prepare, so adding succeeds even with the link in
  // place.
  const Json id = ok("project_add", {{"name", "P"}, {"path", (base / "plain").string()}})["id"];
  // Two, although the first add answered an error: the redraw project is on the list, and listing
  // still works when its repair is blocked.
  EXPECT_EQ(ok("project_list").size(), 2u);

  EXPECT_EQ(error("project_ensure_redraw_workspace", {{"projectId", id}}), kOutside);
  EXPECT_EQ(error("project_ensure_drama_workspace", {{"projectId", id}}), kOutside);
  EXPECT_EQ(error("project_reset_drama_workbench", {{"projectId", id}}), kOutside);
  // Reading is refused as well as writing; an empty list would hide that the folder leads
  // elsewhere.
  EXPECT_EQ(error("project_list_supplement_tasks", {{"projectId", id}}), kOutside);
  EXPECT_EQ(error("project_recover_supplement_tasks", {{"projectId", id}}), kOutside);
  EXPECT_EQ(error("project_dismiss_supplement_task", {{"projectId", id}, {"jobId", "a"}}), kOutside);
  // The canvas action adds its own prefix because it fails while making its temporary folder below
  // .mirevak.
  EXPECT_EQ(error("project_run_drama_canvas_action", {{"projectId", id}, {"action", "echo"}, {"payload", nullptr}}),
            "创建转绘画布动作临时目录失败: " + kOutside);
  EXPECT_EQ(snapshot(outside), before);
}

// A linked layout folder ("剧本") stops the drama set-up before it makes
// folders in the link's target; a supplement task's output folder linked
// out is refused before its record is written.
TEST_F(ProjectContainmentTest, LinkedLayoutFolderReceivesNothing) {
  const Json project = ok("project_create", {{"name", "剧"}});
  const fs::path dir = project["path"].get<std::string>();
  const fs::path outside = base / "elsewhere";
  fs::create_directories(outside);
  // The project was created without a workflow, so this name is still free; creating the link
  // would throw if the folder were there.
  fs::create_symlink(outside, dir / "剧本");
  EXPECT_EQ(error("project_ensure_drama_workspace", {{"projectId", project["id"]}}), kOutside);
  EXPECT_TRUE(fs::is_empty(outside));

  // A planted record link in the project's own task folder is not read.
  write_file(outside / "b.json", R"({"jobId":"b"})");
  fs::create_directories(dir / ".mirevak/runs/supplement_tasks");
  fs::create_symlink(outside / "b.json", dir / ".mirevak/runs/supplement_tasks/b.json");
  // One linked record is skipped quietly and the list still answers, whereas a linked hidden
  // folder makes the whole listing fail. Dismissing the same record by its id is refused, since
  // the command then has to act on that very file.
  EXPECT_EQ(ok("project_list_supplement_tasks", {{"projectId", project["id"]}}), Json::array());
  EXPECT_EQ(error("project_dismiss_supplement_task", {{"projectId", project["id"]}, {"jobId", "b"}}), kOutside);
}

// The guard judges the normalised, link-resolved path of every writing
// command, in both path languages.
TEST_F(ProjectContainmentTest, GroupingPlanGuardCannotBeWalkedAround) {
  const fs::path dir = base / "g";
  const std::string plan = "视频片段/分组方案/EP01 视频分组方案.json";
  write_file(dir / plan, "plan");
  write_file(dir / "video-clips/grouping-plans/EP01-video-grouping-plan.json", "plan");
  const Json id = ok("project_add", {{"name", "G"}, {"path", dir.string()}})["id"];
  const std::string refused = "无效输入: 视频分组方案必须通过受控保存器保存";
  // Each spelling reaches one of the two plan files: a leading slash, a leading blank, a doubled
  // slash, a "." step, and the English folder names. A guard that compared the raw text with the
  // usual path would let the first four through.
  for (const std::string& path :
       std::vector<std::string>{"/" + plan, " " + plan, "视频片段//分组方案/EP01 视频分组方案.json",
                                "视频片段/./分组方案/EP01 视频分组方案.json",
                                std::string("video-clips/grouping-plans/EP01-video-grouping-plan.json")})
    EXPECT_EQ(error("project_write_workspace_file", {{"projectId", id}, {"path", path}, {"content", "x"}}), refused)
        << path;
  // Code that passes the path on as a C string would stop at the NUL and reach the plan itself.
  // The argument check refuses it first, so the message differs from the guard's.
  EXPECT_EQ(
      error("project_write_workspace_file", {{"projectId", id}, {"path", std::string(plan + '\0')}, {"content", "x"}}),
      "invalid args `path` for command `project_write_workspace_file`: 路径不能包含空字符");
  // Folder and name arrive separately and neither is a plan path alone, so the guard has to judge
  // them joined.
  EXPECT_EQ(error("project_create_workspace_file", {{"projectId", id},
                                                    {"fileName", "EP01 视频分组方案.json"},
                                                    {"targetDirectory", "/视频片段/分组方案"},
                                                    {"contentBase64", "YQ=="}}),
            refused);
  EXPECT_EQ(read_all(dir / plan), "plan");
}

TEST_F(ProjectContainmentTest, PathsWithANulByteAreRefused) {
  // Built in pieces because a single literal converted to a string would end at the NUL. Cut
  // there, the path would name a file that exists on Unix systems, and the command would answer
  // for it.
  const std::string text = std::string("/etc/passwd") + '\0' + "junk";
  EXPECT_EQ(error("project_get_local_file_metadata", {{"path", text}}),
            "invalid args `path` for command `project_get_local_file_metadata`: 路径不能包含空字符");
  EXPECT_EQ(error("project_add", {{"name", "x"}, {"path", text}}),
            "invalid args `path` for command `project_add`: 路径不能包含空字符");
  // The refused add left no project behind.
  EXPECT_EQ(ok("project_list"), Json::array());
}

TEST_F(ProjectContainmentTest, SaverNeverRunsOnAPathOutsideTheProject) {
  const Json project = ok("project_create", {{"name", "剧"}});
  const fs::path dir = project["path"].get<std::string>();
  // Makes the folder two tests of containment can share: "up/escape.txt" has no ".." in it and
  // leaves the project only through this link.
  fs::create_symlink(base, dir / "up");
  for (const std::string path : {"../../escape.txt", "up/escape.txt"}) {
    EXPECT_EQ(error("project_save_workspace_artifact", {{"projectId", project["id"]},
                                                        {"path", path},
                                                        {"content", "pwned"},
                                                        {"baseContent", ""},
                                                        {"confirmVideoImpact", false}}),
              kOutside)
        << path;
  }
  // Each path has its own landing place: the linked one would end up in base, the climbing one two
  // levels above the project folder.
  EXPECT_FALSE(fs::exists(base / "escape.txt"));
  EXPECT_FALSE(fs::exists(dir.parent_path().parent_path() / "escape.txt"));
}

TEST_F(ProjectContainmentTest, LoginStateIsNeverCopiedIntoAProject) {
  write_file(process.config_dir() / "mirevak_auth.json", R"({"token":"secret"})");
  // An innocent name outside the configuration directory, so the import has to judge where the
  // link leads and not the path it was given.
  fs::create_symlink(process.config_dir() / "mirevak_auth.json", base / "harmless.json");
  const fs::path dir = base / "c";
  fs::create_directories(dir);
  const Json id = ok("project_add", {{"name", "C"}, {"path", dir.string()}})["id"];
  for (const fs::path& source : {process.config_dir() / "mirevak_auth.json", base / "harmless.json"})
    EXPECT_EQ(error("project_copy_file_into_workspace", {{"projectId", id}, {"sourcePath", source.string()}}),
              "无效输入: 不能导入配置目录中的文件")
        << source;
  // Empty also means that adding the plain project put nothing into its folder.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ProjectContainmentTest, OnlyAnExistingFolderByAbsolutePathBecomesAProject) {
  write_file(base / "file.txt", "x");
  // The second path climbs further than its depth; at the root ".." stays at the root, so /tmp/x
  // ends at "/" after two steps and stays there. A file and a missing path share one message, and
  // a relative path is refused even where "." names an existing folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "无效输入: 不能把文件系统根目录添加为项目"},
      {(base / "..").string() + "/../../../..", "无效输入: 不能把文件系统根目录添加为项目"},
      {"/etc/passwd", "无效输入: 项目路径不是已存在的目录"},
      {(base / "file.txt").string(), "无效输入: 项目路径不是已存在的目录"},
      {(base / "missing").string(), "无效输入: 项目路径不是已存在的目录"},
      {".", "无效输入: 项目路径必须是绝对路径"},
      {"relative/dir", "无效输入: 项目路径必须是绝对路径"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(error("project_add", {{"name", "x"}, {"path", path}}), expected) << path;
  EXPECT_EQ(ok("project_list"), Json::array());

  // Moving an existing project follows the same rule, so that it cannot be
  // pointed at "/" and have the workspace commands read the whole system.
  const fs::path dir = base / "kept";
  fs::create_directories(dir);
  const Json id = ok("project_add", {{"name", "K"}, {"path", dir.string()}})["id"];
  // Runs the same table against a move, so a rule added for new projects is checked here without a
  // second list.
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(error("project_update", {{"projectId", id}, {"path", path}}), expected) << path;
  // After all the refused moves the stored path is still the one it was added with.
  EXPECT_EQ(ok("project_list")[0]["path"], dir.string());
  // The counterpart that must work: an existing absolute folder is accepted, even though it is the
  // parent of the current one.
  EXPECT_EQ(ok("project_update", {{"projectId", id}, {"path", base.string()}})["path"], base.string());
}

}  // namespace
}  // namespace mirevak::e2e
