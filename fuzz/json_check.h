// A JSON reader of the tool fuzzers' own, independent of the tools' writer:
// strict RFC 8259 (no NaN, no trailing commas, no leading zeros, escapes
// checked, strings valid UTF-8 without unescaped control characters), into a
// small tree. Numbers are kept as doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolfuzz {

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } K = Null;
  bool B = false;
  double N = 0.0;
  std::string S;
  std::vector<JsonValue> A;
  std::vector<std::string> Keys;   // an object's members: Keys[i] with Values[i]
  std::vector<JsonValue> Values;

  // The member `key` of an object, or nullptr.
  const JsonValue* Get(std::string_view key) const;
};

// Parses `text` as one JSON document (whitespace around it allowed). False
// with `error` (what and the byte offset) when it is not valid JSON or nests
// deeper than `maxDepth`.
bool ParseJson(std::string_view text, JsonValue& out, std::string& error, int maxDepth = 256);

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace toolfuzz
