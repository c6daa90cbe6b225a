// The tools' one JSON text writer (meshpeek-json's documents, meshpeek-gltf's
// glTF text and report, the Python module's documents): output is built in a
// large memory buffer and handed to a file descriptor in big blocks (or
// appended to a string), so that scenes of millions of vertices print at the
// speed of the number formatting.
//
//   JsonOut out{1};                    // standard output
//   BeginObject(out, kMultiline);
//   Key(out, "Count");
//   Unsigned(out, 3);
//   EndObject(out);
//   Finish(out);                       // false when the output failed
//
// Structure is checked by nothing but the caller: keys go only into objects,
// every Begin has its End, and containers nest at most kMaxDepth deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace meshpeek::json {

// How a container is laid out: one member per line, indented, or all of it on
// the current line. Containers inside an inline one are inline too.
enum Layout : uint8_t { kMultiline, kInline };

constexpr int kMaxDepth = 16;
constexpr size_t kBufferSize = size_t(1) << 20;

struct OpenContainer {
  bool Inline;
  bool IsArray;
  bool Empty;  // no member written yet
};

struct JsonOut {
  int Fd;  // where the text goes, unless Text is set
  // kBufferSize bytes, not zero-filled: every byte is written before it is read.
  std::unique_ptr<char[]> Buffer{new char[kBufferSize]};
  std::string* Text = nullptr;  // the text is appended here instead (a document of a batch)
  // Or, when set, each block goes to Sink(SinkContext, bytes, size) instead
  // (a text passed on as it is made, or only counted).
  void (*Sink)(void* context, const char* bytes, size_t size) = nullptr;
  void* SinkContext = nullptr;
  bool Compact = false;         // every container inline: the document on one line
  bool Tight = false;           // no space after ',' and ':' (glTF's text)
  size_t Used = 0;
  bool Failed = false;  // a write failed; the rest of the output is dropped
  int FailedErrno = 0;  // why, as errno; 0 when the output took no more bytes
  OpenContainer Open[kMaxDepth] = {};
  int Depth = 0;
};

// Opens an object or array as the next value: the next member of the open
// array, or the value of the key just written.
void BeginObject(JsonOut& out, Layout layout);
void BeginArray(JsonOut& out, Layout layout);
// Closes the innermost open object or array; an empty one stays "{}" / "[]".
void EndObject(JsonOut& out);
void EndArray(JsonOut& out);

// The name of the next member of the open object; its value follows. Names
// are short texts of letters that need no escaping.
void Key(JsonOut& out, std::string_view name);

// An integer; true or false.
void Unsigned(JsonOut& out, uint64_t value);
void Signed(JsonOut& out, int64_t value);
void Bool(JsonOut& out, bool value);
// null, for a value that is not there.
void Null(JsonOut& out);
// The shortest decimal that reads back to the same single (double): the
// fewest significant digits, laid out as a plain decimal or with an
// exponent, whichever is shorter (plain on a tie); -0.0 keeps its sign, and
// NaN and the infinities, which JSON numbers cannot hold, become the strings
// "NaN", "Infinity" and "-Infinity".
void Real(JsonOut& out, float value);
void Real(JsonOut& out, double value);
// A string of raw bytes, as the names in a .3DS file are: every byte is the
// Latin-1 letter of its value; printable ASCII as is ('"' and '\' escaped
// with a backslash), every other letter as \u00XX, so that the text stays
// ASCII.
void String(JsonOut& out, std::string_view bytes);
// A string of UTF-8 text (a name made UTF-8 by Utf8FromLatin1, or the
// program's own words): as is, but '"' and '\' escaped with a backslash and
// the control characters U+0000-U+001F and U+007F as \u00XX.
void Utf8String(JsonOut& out, std::string_view text);
// A string from a zero-terminated field of `capacity` bytes at most.
void FieldString(JsonOut& out, const char* field, size_t capacity);

// A member of the open object: its key, then its value. Unsigned integers
// of any width are numbers, bool true or false, float a Real, a text (nullptr
// for none) a String; a signed integer has no overload, so that no caller
// gets a sign it did not choose.
void Field(JsonOut& out, std::string_view key, bool value);
void Field(JsonOut& out, std::string_view key, float value);
void Field(JsonOut& out, std::string_view key, const char* text);
template <typename Whole, typename = std::enable_if_t<std::is_unsigned_v<Whole> && !std::is_same_v<Whole, bool>>>
void Field(JsonOut& out, std::string_view key, Whole value) {
  Key(out, key);
  Unsigned(out, uint64_t(value));
}

// A member {"X": x, "Y": y, "Z": z} on one line, from a record of float X, Y, Z.
template <typename Xyz>
void XyzField(JsonOut& out, std::string_view key, const Xyz& v) {
  Key(out, key);
  BeginObject(out, kInline);
  Field(out, "X", v.X);
  Field(out, "Y", v.Y);
  Field(out, "Z", v.Z);
  EndObject(out);
}

// Ends the document with a line end (unless `lineEnd` is false) and writes
// out what is buffered. Returns false when any write failed (FailedErrno
// then tells why).
bool Finish(JsonOut& out, bool lineEnd = true);

// The shortest round-trip spelling of `value` (finite) as Real writes it,
// into `text`, which has room for kRealRoom bytes; returns the end.
constexpr size_t kRealRoom = 32;
char* PutReal(char* text, float value);
char* PutReal(char* text, double value);

// `bytes` (a name from a .3DS file: each byte its Latin-1 letter) as UTF-8
// text.
std::string Utf8FromLatin1(std::string_view bytes);

}  // namespace meshpeek::json
