#pragma once
// Why the program refuses what it was asked, in its own words: the words its
// logs keep and its commands answer. The page shows each of them in the
// user's language, so every subsystem keeps its refusals in one table like
// this one (a file named *refusals.h); the command schema carries the tables
// to the page, whose test fails on a refusal it has no words for, and a test
// of the program fails on a refusal written anywhere else.

#include <array>
#include <string_view>

namespace mirevak::base {

// The kind words an error's display text starts with (AppError::display).
inline constexpr std::string_view kConfigErrorWord = "配置错误";
inline constexpr std::string_view kInvalidInputWord = "无效输入";
inline constexpr std::string_view kIoErrorWord = "IO 错误";
inline constexpr std::string_view kJsonParseWord = "JSON 解析错误";
inline constexpr std::string_view kJsonSerializeWord = "JSON 序列化失败";
inline constexpr std::string_view kSqliteErrorWord = "SQLite 错误";
inline constexpr std::string_view kLockWord = "锁获取失败";

// Paths and files inside a project.
inline constexpr std::string_view kOutsideProjectText = "路径必须位于项目目录内";
inline constexpr std::string_view kNulInPathText = "路径不能包含空字符";
inline constexpr std::string_view kFolderBlockedText = "文件夹的位置已被同名文件占用";
inline constexpr std::string_view kFileExistsText = "文件已存在，未覆盖";
inline constexpr std::string_view kFileChangedText = "文件在读取后已被修改，未覆盖";
inline constexpr std::string_view kFolderChangedText = "路径上的文件夹正被其他程序替换，未写入";
inline constexpr std::string_view kFileBusyText = "文件正被其他程序写入，未覆盖";
inline constexpr std::string_view kFileInUseText = "文件正被其他程序占用，未读取";

inline constexpr std::array kBaseRefusals = {
    kConfigErrorWord, kInvalidInputWord, kIoErrorWord,        kJsonParseWord, kJsonSerializeWord,
    kSqliteErrorWord, kLockWord,         kOutsideProjectText, kNulInPathText, kFolderBlockedText,
    kFileExistsText,  kFileChangedText,  kFolderChangedText,  kFileBusyText,  kFileInUseText,
};

}  // namespace mirevak::base
