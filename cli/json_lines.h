// Machine-readable output (--json): one JSON object a line on the output stream, for a line
// controller or a script. Objects are built field by field; a line is written whole, so the lines
// of several stations never mix. The schema is in the README ("Machine-readable results").
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/output_watch.h"

namespace stb::cli {

class CJsonObject {
 public:
  CJsonObject& Add(std::string_view key, std::string_view text);
  CJsonObject& Add(std::string_view key, const char* text) {
    return Add(key, std::string_view(text));
  }
  CJsonObject& Add(std::string_view key, const std::string& text) {
    return Add(key, std::string_view(text));
  }
  CJsonObject& Add(std::string_view key, const std::optional<std::string>& text);  // null if none
  CJsonObject& Add(std::string_view key, std::uint64_t number);
  CJsonObject& Add(std::string_view key, int number);
  CJsonObject& Add(std::string_view key, double number);  // 3 decimals
  CJsonObject& Add(std::string_view key, bool value);
  CJsonObject& AddNull(std::string_view key);
  std::string Text() const { return "{" + m_fields + "}"; }

 private:
  CJsonObject& Field(std::string_view key, const std::string& value);
  std::string m_fields;
};

// A JSON string literal: quotes, backslashes and control characters escaped; bytes that are not
// UTF-8 (a file name may hold any) become U+FFFD, so every line stays valid JSON.
std::string JsonString(std::string_view text);

class CJsonLines {
 public:
  // watch, when not null, is told of every write that fails.
  explicit CJsonLines(std::FILE* out, COutputWatch* watch = nullptr)
      : m_out(out), m_watch(watch), m_start(std::chrono::steady_clock::now()) {}
  // Seconds since the program's first JSON object could be written.
  double Now() const;
  void Write(const CJsonObject& object);

 private:
  std::mutex m_mutex;
  std::FILE* m_out;
  COutputWatch* m_watch;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace stb::cli
