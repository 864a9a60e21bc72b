#pragma once
// Why the updater refuses an update, in its own words (see base/refusals.h):
// the verifier's and the update client's English texts, which the page shows
// in the user's language like every other refusal. A text followed by ": "
// and a cause is listed without them; "{}" stands for a name written inside
// a text.

#include <array>
#include <string_view>

#include "base/refusals.h"

namespace mirevak::updater {

#define MV_UPDATER_REFUSALS(X)                                                                  \
  /* Checking a signature. */                                                                   \
  X(kSignatureInvalidText, "The signature verification failed")                                 \
  X(kUnexpectedKeyText, "The signature was created with a different key than the one provided") \
  X(kInvalidEncodingText, "Invalid encoding in minisign data")                                  \
  X(kUnsupportedAlgorithmText, "Unsupported signature algorithm")                               \
  X(kSodiumInitFailedText, "libsodium could not be initialised")                                \
  /* Reading the release manifest. */                                                           \
  X(kInvalidAppVersionText, "invalid application version")                                      \
  X(kRequestFailedText, "error sending request for url")                                        \
  X(kBadStatusText, "update endpoint did not respond with a successful status code")            \
  X(kManifestUndecodableText, "error decoding the update manifest")                             \
  X(kVersionNotSetText, "the `version` field was not set on the updater response")              \
  X(kVersionInvalidText, "invalid value for `version`")                                         \
  X(kPubDateInvalidText, "invalid value for `pub_date`")                                        \
  X(kUrlNotSetText, "the `url` field was not set on the updater response")                      \
  X(kSignatureNotSetText, "the `signature` field was not set on the updater response")          \
  /* Downloading and installing the package. */                                                 \
  X(kUnknownUpdateText, "resource id {} is invalid")                                            \
  X(kDownloadStatusText, "Download request failed with status")                                 \
  X(kPackageTooLargeText, "update package is larger than 1 GiB")                                \
  X(kTempDirFailedText, "failed to create temporary directory")                                 \
  X(kInvalidBinaryText, "invalid updater binary format")                                        \
  X(kInstallFailedText, "Failed to install package")
MV_REFUSAL_TABLE(kUpdaterRefusals, MV_UPDATER_REFUSALS)
#undef MV_UPDATER_REFUSALS

}  // namespace mirevak::updater
