#include "member/network_error.h"

namespace mirevak::member {

AppError network_error_message(const base::http::Error& error) {
  using base::http::ErrorKind;
  switch (error.kind) {
    case ErrorKind::Connect: return AppError::message("无法连接到服务器，请检查网络连接");
    case ErrorKind::Timeout: return AppError::message("请求超时，请稍后重试");
    default: return AppError::message("网络请求异常: " + error.text);
  }
}

}  // namespace mirevak::member
