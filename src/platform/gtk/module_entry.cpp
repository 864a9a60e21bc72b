// The entry point of the desktop host module.

#include "platform/gtk/gtk_host.h"

namespace {

// Passes a failure's error on in this function's own Result type, and a created host as a pointer
// to its Host base.
mirevak::Result<std::unique_ptr<mirevak::platform::Host>> create_host(mirevak::platform::PageSource pages,
                                                                      mirevak::platform::AssetScope asset_scope,
                                                                      mirevak::platform::GtkHostOptions options) {
  auto created = mirevak::platform::GtkHost::create(std::move(pages), std::move(asset_scope), std::move(options));
  if (!created) return mirevak::fail(std::move(created.error()));
  return std::unique_ptr<mirevak::platform::Host>(std::move(*created));
}

}  // namespace

// C linkage keeps the symbol name unmangled for lookup by name; the returned pointer makes
// create_host reachable outside its anonymous namespace.
extern "C" mirevak::platform::CreateGtkHost mirevak_gtk_host_entry() { return &create_host; }
