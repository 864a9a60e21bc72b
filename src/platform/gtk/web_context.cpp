/*
 * Creates a web context with WebKit's document-viewer cache model; the caller owns the reference.
 */
#include "platform/gtk/web_context.h"

namespace mirevak::platform {

WebKitWebContext* new_web_context() {
  auto* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace mirevak::platform
