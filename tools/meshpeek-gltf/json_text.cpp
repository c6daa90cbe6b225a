/*
 * Builds JSON by appending to one string, with no tree in between. Values and keys first pass
 * through Separate, which decides on a comma from two pieces of state: a stack with one flag per
 * open container, and a mark that a key was just written. Begin calls push onto the stack and End
 * calls pop it, so unbalanced calls break the comma placement.
 */
#include "json_text.h"

#include <charconv>
#include <cmath>

namespace gltf {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The comma before a value in an array or a key in an object; nothing for
// the value of a key just written.
void Separate(JsonText& j) {
  if (j.AfterKey) {
    j.AfterKey = false;
    return;
  }
  if (j.Empty.empty()) return;
  if (!j.Empty.back()) j.Text += ',';
  j.Empty.back() = false;
}

void PutString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

void JsonText::BeginObject() {
  // Must run before the push: the comma belongs to the enclosing container, not to the new empty
  // one.
  Separate(*this);
  Text += '{';
  Empty.push_back(true);
}

void JsonText::EndObject() {
  Text += '}';
  Empty.pop_back();
}

void JsonText::BeginArray() {
  Separate(*this);
  Text += '[';
  Empty.push_back(true);
}

void JsonText::EndArray() {
  Text += ']';
  Empty.pop_back();
}

void JsonText::Key(std::string_view name) {
  Separate(*this);
  PutString(Text, name);
  Text += ':';
  AfterKey = true;
}

void JsonText::Number(double value) {
  Separate(*this);
  if (!std::isfinite(value)) value = 0.0;
  if (value == 0.0) value = 0.0;  // -0 as 0: some readers take "-0" for an integer
  // A double's shortest form takes at most 24 characters, as in -2.2250738585072014e-308, so
  // to_chars has room.
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  Text.append(buffer, size_t(end - buffer));
}

void JsonText::Integer(int64_t value) {
  Separate(*this);
  char buffer[24];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  Text.append(buffer, size_t(end - buffer));
}

void JsonText::Bool(bool value) {
  Separate(*this);
  Text += value ? "true" : "false";
}

void JsonText::Null() {
  Separate(*this);
  Text += "null";
}

void JsonText::String(std::string_view text) {
  Separate(*this);
  PutString(Text, text);
}

void JsonText::Numbers(const double* values, size_t count) {
  BeginArray();
  for (size_t i = 0; i < count; ++i) Number(values[i]);
  EndArray();
}

std::string Utf8FromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // 0x80 to 0xFF take two bytes: 0xE9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
      out += char(0xC0 | (byte >> 6));
      out += char(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

}  // namespace gltf
