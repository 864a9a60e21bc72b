/*
 * Assembles the fixed start-up data of the application: its identity, the main window, the page's
 * security policy, the asset patterns and the plugin settings. Two private helpers make the window
 * and the plugin JSON, and one builder joins them with the rest. The start of the process uses the
 * second entry point, which runs that builder on a separate thread and hands the finished context
 * back, or ends the process when it cannot.
 */
#include "app/shell/generated_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/assets/content_security_policy.h"
#include "app/diagnostics/crash_log.h"
#include "app/shell/version.h"
#include "base/thread_start.h"

namespace mirevak::app {

namespace {

constexpr const char* kObjectStorageHost = "https://assets.mirevak.cn";
constexpr const char* kBucketTarget = "oss://mirevak-resources/";
constexpr const char* kWebSite = "https://www.mirevak.cn";
// The update-signing public key: a minisign public-key file, Base64 encoded.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjAxQ0E0QzhDQzY2OUNBNgpSV1NtbkdiTXlLUWM4Sy92MTRhUEhPUHpsbll6"
    "a041alJJZGJjNjFJMUpYd2doZUwvQ0VaVUV4aAo=";

platform::WindowConfig main_window() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "";
  w.width = 1280;
  w.height = 720;
  w.min_width = 400;
  w.min_height = 600;
  w.center = false;
  w.resizable = true;
  w.decorations = false;
  w.drag_drop_enabled = true;
  w.visible = false;  // shown when the page is ready, or by the start-up fallback
  return w;
}

Json plugin_settings() {
  std::string assets = std::string(kObjectStorageHost) + "/mirevak-vorn/history";
  Json distribution = Json::object();
  distribution["authFile"] = "mirevak_auth.json";
  distribution["channel"] = "cn";
  distribution["dataNamespace"] = "MirevakVorn";
  distribution["databaseFile"] = "mirevakvorn.sqlite";
  distribution["deepLinkScheme"] = "mirevakvorn";
  distribution["legacyAutoLaunchNames"] = Json::array({"MirevakVorn"});
  distribution["logFile"] = "MirevakVorn.log";
  distribution["macOSBundleName"] = "MirevakVorn";
  distribution["ossAssetBaseUrl"] = assets;
  distribution["ossPackageTarget"] = std::string(kBucketTarget) + "mirevak-vorn/history/";
  distribution["ossUpdaterCompatibilityTargets"] =
      Json::array({std::string(kBucketTarget) + "mirevak/version-vorn.json"});
  distribution["ossUpdaterTarget"] = std::string(kBucketTarget) + "mirevak-vorn/version-vorn.json";
  distribution["region"] = "CN";
  distribution["regionStorageKey"] = "mirevakvorn.region";
  distribution["registerUrl"] = kWebSite;
  distribution["releaseNotesUrl"] = std::string(kWebSite) + "/";
  distribution["releaseToolsConfig"] = "config/release-tools.config.json";
  distribution["themeStorageKey"] = "MirevakVorn-theme";
  distribution["uiLanguage"] = "zh-CN";
  distribution["uiLanguageStorageKey"] = "mirevakvorn.uiLanguage";
  distribution["updateDismissedKey"] = "MirevakVorn:update:dismissedVersion";

  Json plugins = Json::object();
  // The same scheme is written out as deepLinkScheme above; change both together.
  plugins["deep-link"] = Json{{"desktop", Json{{"schemes", Json::array({"mirevakvorn"})}}}};
  plugins["distribution"] = std::move(distribution);
  // run_app looks this section up by its key and passes it to configure_updater, so the key must
  // stay as it is.
  plugins["updater"] =
      Json{{"endpoints", Json::array({std::string(kObjectStorageHost) + "/mirevak-vorn/version-vorn.json"})},
           {"pubkey", kUpdaterPublicKey}};
  return plugins;
}

}  // namespace

GeneratedContext build_generated_context() {
  GeneratedContext c;
  c.product_name = kProductName;
  c.version = kAppVersion;
  c.identifier = kIdentifier;
  c.main_window = main_window();
  // A copy of main_window, which must therefore be filled first. run_app creates the windows from
  // this list but hands main_window to the services, so the two must agree.
  c.windows = {c.main_window};
  c.content_security_policy = std::string(page_security_policy());
  // The names beginning with a dollar sign are placeholders; run_app passes the list through
  // resolve_scope_patterns before it becomes the asset scope.
  c.asset_scope = {"$CONFIG/MirevakVorn/**", "$HOME/.config/MirevakVorn/**", "$HOME/MirevakVorn/**",
                   "$HOME/Documents/**"};
  c.plugins = plugin_settings();
  return c;
}

GeneratedContext build_generated_context_on_big_stack() {
  struct Job {
    GeneratedContext context;
    bool failed = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
  pthread_t thread;
  // The lambda captures nothing so that it converts to the plain function pointer pthread_create
  // takes; job arrives through arg.
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    base::run_thread_start_steps();
    try {
      j->context = build_generated_context();
    } catch (...) {
      // An exception leaving a thread's start function would end the process through
      // std::terminate, so a flag goes back to the waiting caller instead.
      j->failed = true;
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) panic("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  // The join must come before job is read: job lives on this stack and the thread writes to it.
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::exit(101);
  }
  return std::move(job.context);
}

}  // namespace mirevak::app
