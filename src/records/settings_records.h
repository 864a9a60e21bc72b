#pragma once
// The settings record as it stands in "settings.json", in the answer of
// `get_settings` and in the `settings` argument of `save_settings`, with its
// two nested records.
//
// Two asymmetries belong to the form: `appLogDir` is written when the record
// holds one but never read (a read always leaves it empty), and
// `mirevakApiKey` is read and kept in memory but never written.

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

// One project entry of the settings.
struct AppProject {
  std::string id;
  std::string name;
  std::string path;

  bool operator==(const AppProject&) const = default;
};

// The last choices made in the chat composer.
struct LastChatComposerSettings {
  std::optional<std::string> projectId;
  std::optional<std::string> modelId;
  std::optional<std::string> permissionMode;

  bool operator==(const LastChatComposerSettings&) const = default;
};

struct AppSettings {
  bool showInTray = true;
  bool minimizeToTrayOnClose = true;
  bool launchOnStartup = false;
  bool silentStartup = false;
  std::vector<AppProject> projects;
  std::optional<std::string> workspaceDir;
  std::optional<std::string> appLogDir;  // written only; filled in for `get_settings`
  std::optional<std::string> orchestratorUrl;
  std::optional<std::string> mirevakApiKey;  // read only; never leaves the process
  std::optional<std::string> agentDeviceId;
  std::optional<std::string> agentDeviceToken;
  std::optional<LastChatComposerSettings> lastChatComposerSettings;

  bool operator==(const AppSettings&) const = default;
};

template <>
struct RecordInfo<AppProject> {
  static constexpr std::string_view name = "AppProject";
  static constexpr auto fields = std::tuple{
      required("id", &AppProject::id),
      required("name", &AppProject::name),
      required("path", &AppProject::path),
  };
};

// Every member may be missing; a member that is none is left out when written.
template <>
struct RecordInfo<LastChatComposerSettings> {
  static constexpr std::string_view name = "LastChatComposerSettings";
  static constexpr auto fields = std::tuple{
      defaulted("projectId", &LastChatComposerSettings::projectId).omit_when_empty(),
      defaulted("modelId", &LastChatComposerSettings::modelId).omit_when_empty(),
      defaulted("permissionMode", &LastChatComposerSettings::permissionMode).omit_when_empty(),
  };
};

// Every member may be missing (the array form may stop anywhere); the
// optional members are written only when present, never as null.
template <>
struct RecordInfo<AppSettings> {
  static constexpr std::string_view name = "AppSettings";
  static constexpr auto fields = std::tuple{
      defaulted(
          "showInTray", &AppSettings::showInTray, +[] { return true; }),
      defaulted(
          "minimizeToTrayOnClose", &AppSettings::minimizeToTrayOnClose, +[] { return true; }),
      defaulted("launchOnStartup", &AppSettings::launchOnStartup),
      defaulted("silentStartup", &AppSettings::silentStartup),
      defaulted("projects", &AppSettings::projects),
      defaulted("workspaceDir", &AppSettings::workspaceDir).omit_when_empty(),
      defaulted("appLogDir", &AppSettings::appLogDir).omit_when_empty().not_read(),
      defaulted("orchestratorUrl", &AppSettings::orchestratorUrl).omit_when_empty(),
      defaulted("mirevakApiKey", &AppSettings::mirevakApiKey).not_written(),
      defaulted("agentDeviceId", &AppSettings::agentDeviceId).omit_when_empty(),
      defaulted("agentDeviceToken", &AppSettings::agentDeviceToken).omit_when_empty(),
      defaulted("lastChatComposerSettings", &AppSettings::lastChatComposerSettings).omit_when_empty(),
  };
};

}  // namespace mirevak::records
