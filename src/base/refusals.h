#pragma once
// Why the program refuses what it was asked, in its own words: the words its
// logs keep and its commands answer. The page shows each of them in the
// user's language, so every subsystem keeps its refusals in one table like
// this one (a file named *refusals.h); the command schema carries the tables
// to the page, whose test fails on a refusal it has no words for, and a test
// of the program fails on a refusal written anywhere else.
//
// A table is one list of (constant, text) pairs written once, as an X-macro
// handed to MV_REFUSAL_TABLE, which makes both the constants and the table
// from it: a refusal cannot be declared and left out of its table.

#include <array>
#include <string_view>

#define MV_REFUSAL_CONSTANT(name, text) inline constexpr std::string_view name = text;
#define MV_REFUSAL_NAME(name, text) name,
#define MV_REFUSAL_TABLE(table, LIST) \
  LIST(MV_REFUSAL_CONSTANT)           \
  inline constexpr std::array table = {LIST(MV_REFUSAL_NAME)};

namespace mirevak::base {

#define MV_BASE_REFUSALS(X)                                                     \
  /* The kind words an error's display text starts with (AppError::display). */ \
  X(kConfigErrorWord, "配置错误")                                               \
  X(kInvalidInputWord, "无效输入")                                              \
  X(kIoErrorWord, "IO 错误")                                                    \
  X(kJsonParseWord, "JSON 解析错误")                                            \
  X(kJsonSerializeWord, "JSON 序列化失败")                                      \
  X(kSqliteErrorWord, "SQLite 错误")                                            \
  X(kLockWord, "锁获取失败")                                                    \
  /* Paths and files inside a project. */                                       \
  X(kOutsideProjectText, "路径必须位于项目目录内")                              \
  X(kNulInPathText, "路径不能包含空字符")                                       \
  X(kFolderBlockedText, "文件夹的位置已被同名文件占用")                         \
  X(kFileExistsText, "文件已存在，未覆盖")                                      \
  X(kFileChangedText, "文件在读取后已被修改，未覆盖")                           \
  X(kFolderChangedText, "路径上的文件夹正被其他程序替换，未写入")               \
  X(kFileBusyText, "文件正被其他程序写入，未覆盖")                              \
  X(kFileInUseText, "文件正被其他程序占用，未读取")
MV_REFUSAL_TABLE(kBaseRefusals, MV_BASE_REFUSALS)
#undef MV_BASE_REFUSALS

}  // namespace mirevak::base
