/*
 * Brings one runtime to the version the manifest names. install_runtime_now picks the manifest's
 * entry, or settles for a runtime already present, and passes a Job to update, which either reuses
 * a matching folder or downloads, unpacks, stages and swaps in a new one. RuntimeInstaller runs
 * this on the network pool under a lock per runtime. It keeps the last outcome in installed_,
 * which lets ensure skip the manifest when a working copy is still there.
 */
#include "runtimes/install.h"
#include "base/cause.h"

#include <stdlib.h>

#include <optional>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/log.h"
#include "runtimes/archive.h"
#include "runtimes/housekeeping.h"
#include "runtimes/layout.h"
#include "runtimes/lookup.h"
#include "runtimes/manifest.h"
#include "runtimes/runtime_swap.h"
#include "runtimes/runtimes_refusals.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {

namespace {

// A staging folder inside the install folder, removed with its contents
// when the install ends, whatever the outcome.
class StagingDir {
 public:
  static Result<StagingDir> create(const fs::path& parent, const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real folder name.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return fail(AppError::message(os_error_text(errno)));
    return StagingDir(fs::path(pattern));
  }
  // The source is cleared explicitly because a moved-from path has no guaranteed value; if it kept
  // the name, its destructor would delete the folder the new object owns.
  StagingDir(StagingDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  StagingDir& operator=(StagingDir&&) = delete;
  ~StagingDir() {
    if (!path_.empty()) (void)base::remove_tree(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagingDir(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// What one install works with.
struct Job {
  RuntimeKind kind;
  RuntimeTraits names;
  fs::path tools_dir;
  fs::path base;  // the install folder
  records::ManifestTools tools;
  RuntimePlatformEntry entry;
  std::optional<std::string> sha256;
  std::stop_token stop;
};

// The downloaded copy (for Codex: its executable), in the install folder only.
bool downloaded_runtime_present(const Job& job) {
  // For Codex the executable must also answer when run with the extra path folders, not just its
  // bin folder be found.
  if (job.kind == RuntimeKind::Codex) return resolve_codex_executable(job.tools_dir).has_value();
  return resolve_bin_dir(job.kind, job.base).has_value();
}

// A usable runtime in place: the downloaded one, else one on the search path.
bool any_runtime_present(RuntimeKind kind, const fs::path& tools_dir) {
  return selected_bin_dir(kind, tools_dir).has_value();
}

// Dereferences the manifest entry of the job's kind, so a Job may only be built after has_entry
// has confirmed it.
Status write_version(const Job& job, const fs::path& dir, std::string_view install_dir) {
  switch (job.kind) {
    case RuntimeKind::Ffmpeg: return write_runtime_version_file(*job.tools.ffmpeg, job.entry, dir, install_dir);
    case RuntimeKind::Codex: return write_runtime_version_file(*job.tools.codex, job.entry, dir, install_dir);
    case RuntimeKind::Node: break;
  }
  return write_runtime_version_file(*job.tools.node, job.entry, dir, install_dir);
}

// Rewrites the version file in the install folder itself so that its installDir names `folder`;
// this is the step that switches versions.
Status point_version_file_at(const Job& job, const fs::path& folder) {
  return write_version(job, job.base, install_dir_value(job.base, folder));
}

// Steps from "is the wanted version already there" to the verification of
// a new one.
Status update(const Job& job) {
  const std::string label(job.names.label);
  // A match needs a version record for this platform and version as well as a working program;
  // then nothing is downloaded.
  if (auto current = find_installed_runtime(job.kind, job.base, job.entry.platform, job.entry.version)) {
    MV_TRY(point_version_file_at(job, *current));
    prune_unusable_runtime_dirs(job.base, *current, job.entry.platform, job.kind);
    return {};
  }
  // The wanted version's folder may be intact with the version file lost.
  const fs::path preferred = job.base / runtime_dir_name(job.entry.platform, job.entry.version);
  // Here the folder's name stands in for the missing record: it is built from the wanted platform
  // and version, so a runtime that runs inside it is taken as that version. This path prunes
  // nothing.
  if (resolve_bin_dir(job.kind, preferred)) return point_version_file_at(job, preferred);

  // The package goes to disk as it arrives and is unpacked from there. It
  // waits in the tools folder: no install folder is made for a package that
  // fails its checks.
  std::error_code ec;
  fs::create_directories(job.tools_dir, ec);
  if (ec) return fail(AppError::message(base::with_cause(kToolsFolderFailedText, os_error_text(ec))));
  const std::string stem = "." + std::string(job.names.staging);
  // The staging objects live until update returns, so each early failure below also removes
  // whatever was downloaded or unpacked so far.
  auto download = StagingDir::create(job.tools_dir, stem + "-download-");
  if (!download)
    return fail(
        AppError::message(base::with_cause(fmt::format(kDownloadFolderFailedText, label), download.error().display())));
  const fs::path archive = download->path() / "package";
  MV_TRY(download_runtime_archive(job.entry.url, label, job.sha256, archive, job.stop));

  // If a folder with the plain name exists, it did not yield a working runtime above, so the new
  // version gets a name with a timestamp instead of overwriting it.
  const fs::path target = unique_runtime_dir(job.base, job.entry.platform, job.entry.version);
  const fs::path parent = target.parent_path();
  if (parent.empty())
    return fail(AppError::message(base::with_cause(fmt::format(kInstallParentUnknownText, label), target.string())));
  fs::create_directories(parent, ec);
  if (ec) return fail(AppError::message(base::with_cause(kToolsFolderFailedText, os_error_text(ec))));

  // Unpacking and staging happen beside the target, not in the temporary download folder, because
  // a rename cannot cross file systems.
  auto extracted = StagingDir::create(parent, stem + "-extract-");
  if (!extracted)
    return fail(
        AppError::message(base::with_cause(fmt::format(kExtractFolderFailedText, label), extracted.error().display())));
  MV_TRY(job.kind == RuntimeKind::Ffmpeg ? extract_runtime_zip_file(archive, extracted->path())
                                         : extract_runtime_archive_file(archive, job.entry.url, extracted->path()));
  // Without a package root the extraction folder itself is copied.
  const fs::path package_root = runtime_package_root(extracted->path()).value_or(extracted->path());

  auto staged = StagingDir::create(parent, stem + "-install-");
  if (!staged)
    return fail(
        AppError::message(base::with_cause(fmt::format(kStagingFolderFailedText, label), staged.error().display())));
  MV_TRY(copy_runtime_tree(package_root, staged->path()));
  // The staged copy has to run before anything is swapped, so a package without a working
  // executable fails while the version file still points at the previous runtime.
  if (!resolve_bin_dir(job.kind, staged->path())) {
    return fail(AppError::message(fmt::format(kNoExecutableText, label, job.names.executable)));
  }
  // This record moves with the folder and later lets find_installed_runtime recognise it without
  // the install folder's version file.
  MV_TRY(write_version(job, staged->path(), ""));

  // The returned folder, not `target`, is what the version file and the pruning must use from here
  // on.
  const fs::path used = MV_TRY(replace_runtime_dir(staged->path(), target, label));
  // The version file changes only once the folder is in place, so it does not name a folder that
  // is still being prepared.
  MV_TRY(point_version_file_at(job, used));
  prune_unusable_runtime_dirs(job.base, used, job.entry.platform, job.kind);
  // Looks in the install folder only, so a runtime on the search path cannot hide a failed
  // install.
  if (!downloaded_runtime_present(job)) {
    return fail(AppError::message(fmt::format(kInstallCheckFailedText, label)));
  }
  return {};
}

bool has_entry(const records::ManifestTools& tools, RuntimeKind kind) {
  switch (kind) {
    case RuntimeKind::Ffmpeg: return tools.ffmpeg.has_value();
    case RuntimeKind::Codex: return tools.codex.has_value();
    case RuntimeKind::Node: break;
  }
  return tools.node.has_value();
}

// Call only after has_entry returned true for this kind, since the entry is dereferenced
// unchecked. An empty result means the tool is listed but has no package for this platform.
std::optional<RuntimePlatformEntry> platform_entry(const records::ManifestTools& tools, RuntimeKind kind) {
  switch (kind) {
    case RuntimeKind::Ffmpeg: return ffmpeg_platform_entry(*tools.ffmpeg);
    case RuntimeKind::Codex: return package_platform_entry(*tools.codex);
    case RuntimeKind::Node: break;
  }
  return package_platform_entry(*tools.node);
}

}  // namespace

// With no manifest, or none of this tool in it, any working runtime counts as success, the search
// path included. Once the tool is listed, only FFmpeg still gets that leniency; Codex and Node
// return the error even when a usable copy exists.
Status install_runtime_now(RuntimeKind kind, const fs::path& tools_dir, const Result<FetchedManifest>& fetched,
                           const std::stop_token& stop) {
  const RuntimeTraits names = traits(kind);
  if (!fetched) {
    if (any_runtime_present(kind, tools_dir)) return {};
    return fail(fetched.error());
  }
  records::ManifestTools tools = fetched->manifest.tools.value_or(records::ManifestTools{});
  if (!has_entry(tools, kind)) {
    if (any_runtime_present(kind, tools_dir)) return {};
    return fail(AppError::message(fmt::format(kManifestNoToolText, names.dir_name)));
  }
  auto entry = platform_entry(tools, kind);
  if (!entry) {
    // The manifest has no FFmpeg for this platform: a system FFmpeg is the
    // installed one.
    if (kind == RuntimeKind::Ffmpeg && any_runtime_present(kind, tools_dir)) return {};
    return fail(AppError::message(fmt::format(kManifestNoPlatformText, names.name)));
  }
  Job job{kind,
          names,
          tools_dir,
          install_dir(tools_dir, kind),
          std::move(tools),
          std::move(*entry),
          fetched->package_sha256(kind),
          stop};
  auto updated = update(job);
  // The error is logged here because the caller sees only success.
  if (!updated && kind == RuntimeKind::Ffmpeg && any_runtime_present(kind, tools_dir)) {
    base::named_logger(kResourcesLogTarget)
        ->warn("FFmpeg runtime update failed, using existing installation: {}", updated.error().display());
    return {};
  }
  return updated;
}

RuntimeInstaller::RuntimeInstaller(base::Runtime& runtime, fs::path tools_dir, fs::path request_program)
    : runtime_(runtime), tools_dir_(std::move(tools_dir)), request_program_(std::move(request_program)) {}

asio::awaitable<Result<FetchedManifest>> SharedManifest::get(base::Runtime& runtime, std::string url,
                                                             fs::path request_program) {
  // Held across the fetch, so a second caller waits here and then finds fetched_ set instead of
  // starting its own request.
  auto guard = co_await mutex_.lock();
  if (!fetched_) {
    fetched_ = co_await runtime.spawn_network(&fetch_resource_manifest, std::move(url), std::move(request_program));
  }
  // Returns a copy, leaving the stored outcome for later callers.
  co_return *fetched_;
}

asio::awaitable<Status> RuntimeInstaller::install(RuntimeKind kind, std::shared_ptr<SharedManifest> manifest) {
  // The kind's numeric value indexes locks_ and installed_, so it must stay below their size of
  // three.
  const auto index = static_cast<std::size_t>(kind);
  if (!manifest) manifest = std::make_shared<SharedManifest>();
  // Taken before the manifest is requested: installs of one runtime queue here, while different
  // runtimes proceed together and meet only at a shared manifest.
  auto guard = co_await locks_[index].lock();
  auto fetched = co_await manifest->get(runtime_, resource_manifest_url(), request_program_);
  Status installed =
      co_await runtime_.spawn_network(&install_runtime_now, kind, tools_dir_, std::move(fetched), stop_.get_token());
  // Written while the lock is still held. A failure clears an earlier success, so the next ensure
  // runs a full install again.
  installed_[index] = installed.has_value();
  co_return installed;
}

asio::awaitable<Status> RuntimeInstaller::ensure(RuntimeKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  {
    auto guard = co_await locks_[index].lock();
    // The install probed the copy, and probes' answers are kept while the
    // files stay the same (probe.h): the look costs less than a hand-over
    // to the blocking pool, so it is made here.
    if (installed_[index] && any_runtime_present(kind, tools_dir_)) co_return Status{};
  }
  // install takes the same lock, so the guard above must be released by the end of its block
  // first; holding it here would make the install wait on its own caller.
  co_return co_await install(kind);
}

// Neither waits nor probes, so the files may have gone since; ensure checks them itself. A
// reinstall under way gives false even after an earlier success.
bool RuntimeInstaller::confirmed(RuntimeKind kind) const {
  const auto index = static_cast<std::size_t>(kind);
  return installed_[index] && !locks_[index].is_locked();
}

}  // namespace mirevak::runtimes
