#pragma once
// The user's wording of a failed member-service request.

#include "base/error.h"
#include "base/http.h"

namespace mirevak::member {

// A failure to connect, a time-out, or anything else with the HTTP client's
// own text, as an AppError::Message.
AppError network_error_message(const base::http::Error& error);

}  // namespace mirevak::member
