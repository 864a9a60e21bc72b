/*
 * Maps the client's error kind to the user's wording: connect and time-out failures get a fixed
 * text, while other kinds keep the client's detail.
 */
#include "member/network_error.h"
#include "base/cause.h"
#include "member/member_refusals.h"

namespace mirevak::member {

AppError network_error_message(const base::http::Error& error) {
  using base::http::ErrorKind;
  switch (error.kind) {
    case ErrorKind::Connect: return AppError::message(std::string(kCannotConnectText));
    case ErrorKind::Timeout: return AppError::message(std::string(kTimedOutText));
    default: return AppError::message(base::with_cause(kNetworkFailedText, error.text));
  }
}

}  // namespace mirevak::member
