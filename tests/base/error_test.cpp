/*
 * Pins the exact texts of AppError: a table pairs factory calls with the display text each must
 * give, and a second test covers causes and the debug form with its quoting.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace mirevak {
namespace {

// Arguments enter the text unchanged: the blanks around the path and message in the IO row stay,
// and an empty message gives an empty text without a prefix.
TEST(AppError, DisplayTextsPerKind) {
  struct Case {
    AppError error;
    std::string display;
  };
  const Case cases[] = {
      {AppError::config("x"), "配置错误: x"},
      {AppError::invalid_input("模型 ID 不能为空"), "无效输入: 模型 ID 不能为空"},
      {AppError::io(" /a b ", " msg "), "IO 错误:  /a b :  msg "},
      {AppError::io_context("读取失败", "denied"), "读取失败: denied"},
      {AppError::json("/p.json", "expected value at line 1 column 1"),
       "JSON 解析错误: /p.json: expected value at line 1 column 1"},
      {AppError::json_serialize("bad"), "JSON 序列化失败: bad"},
      {AppError::sqlite("database is locked"), "SQLite 错误: database is locked"},
      {AppError::lock("settings"), "锁获取失败: settings"},
      {AppError::message(""), ""},
      {AppError::localized("中文", "English"), "中文 (English)"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_error_message(c.error), c.display);
}

TEST(AppError, CausesAndDebugForm) {
  // The error number becomes the system's message followed by the number itself, 2 for ENOENT on
  // Linux.
  auto io = io_error_at("/missing", ENOENT);
  EXPECT_EQ(io.display(), "IO 错误: /missing: No such file or directory (os error 2)");
  EXPECT_TRUE(io.has_cause());
  EXPECT_FALSE(AppError::message("m").has_cause());
  // The quote inside the text is escaped in the debug form, so the result contains a backslash
  // before it.
  EXPECT_EQ(AppError::message("a\"b").debug(), "Message(\"a\\\"b\")");
  EXPECT_EQ(io.debug(), "Io { path: \"/missing\", source: \"No such file or directory (os error 2)\" }");
}

}  // namespace
}  // namespace mirevak
