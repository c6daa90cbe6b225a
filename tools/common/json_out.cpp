#include "json_out.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace meshpeek::json {

namespace {

constexpr int kIndentWidth = 2;
// Room that one number, keyword or separator with its indentation needs.
constexpr size_t kTokenRoom = 64 + kIndentWidth * kMaxDepth;

void Flush(JsonOut& out) {
  if (out.Sink != nullptr) {
    if (out.Used > 0) out.Sink(out.SinkContext, out.Buffer.get(), out.Used);
    out.Used = 0;
    return;
  }
  if (out.Text != nullptr) {
    out.Text->append(out.Buffer.get(), out.Used);
    out.Used = 0;
    return;
  }
  size_t done = 0;
  while (!out.Failed && done < out.Used) {
    ssize_t written = ::write(out.Fd, out.Buffer.get() + done, out.Used - done);
    if (written < 0 && errno == EINTR) continue;
    if (written > 0) {
      done += size_t(written);
    } else {
      out.Failed = true;
      out.FailedErrno = written < 0 ? errno : 0;
    }
  }
  out.Used = 0;
}

// Where the next `room` bytes go; the caller then moves Used past them.
char* Reserve(JsonOut& out, size_t room) {
  if (kBufferSize - out.Used < room) Flush(out);
  return out.Buffer.get() + out.Used;
}

void Put(JsonOut& out, std::string_view text) {
  char* p = Reserve(out, text.size());
  std::memcpy(p, text.data(), text.size());
  out.Used += text.size();
}

char* PutLineStart(char* p, int depth) {
  *p++ = '\n';
  std::memset(p, ' ', size_t(depth * kIndentWidth));
  return p + depth * kIndentWidth;
}

// What stands between the previous member of the open container (if any)
// and the next one.
void Separate(JsonOut& out) {
  if (out.Depth == 0) return;
  OpenContainer& open = out.Open[out.Depth - 1];
  char* p = Reserve(out, kTokenRoom);
  char* start = p;
  if (!open.Empty) *p++ = ',';
  if (!open.Inline) p = PutLineStart(p, out.Depth);
  else if (!open.Empty && !out.Tight) *p++ = ' ';
  open.Empty = false;
  out.Used += size_t(p - start);
}

// Array elements are separated when they start; object members at their key.
void StartValue(JsonOut& out) {
  if (out.Depth > 0 && out.Open[out.Depth - 1].IsArray) Separate(out);
}

void Begin(JsonOut& out, Layout layout, bool isArray) {
  StartValue(out);
  bool inlined = out.Compact || layout == kInline || (out.Depth > 0 && out.Open[out.Depth - 1].Inline);
  out.Open[out.Depth] = {inlined, isArray, true};
  ++out.Depth;
  Put(out, isArray ? "[" : "{");
}

void End(JsonOut& out, char closing) {
  --out.Depth;
  const OpenContainer& open = out.Open[out.Depth];
  char* p = Reserve(out, kTokenRoom);
  char* start = p;
  if (!open.Inline && !open.Empty) p = PutLineStart(p, out.Depth);
  *p++ = closing;
  out.Used += size_t(p - start);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Escapes `bytes` into `p`, which has room for 6 bytes per input byte: '"'
// and '\\' with a backslash, the rest of printable ASCII as is, and the
// other bytes as \u00XX, their Latin-1 letters; but with `utf8`, the bytes
// above ASCII are UTF-8 text and pass as they are.
char* PutEscaped(char* p, std::string_view bytes, bool utf8) {
  for (char c : bytes) {
    uint8_t byte = uint8_t(c);
    if (byte == '"' || byte == '\\') {
      *p++ = '\\';
      *p++ = char(byte);
    } else if ((byte >= 0x20 && byte < 0x7F) || (utf8 && byte >= 0x80)) {
      *p++ = char(byte);
    } else {
      std::memcpy(p, "\\u00", 4);
      p[4] = kHexDigits[byte >> 4];
      p[5] = kHexDigits[byte & 15];
      p += 6;
    }
  }
  return p;
}

void PutString(JsonOut& out, std::string_view bytes, bool utf8) {
  StartValue(out);
  constexpr size_t kSlice = 4096;  // escaped, a slice always fits the buffer
  Put(out, "\"");
  for (size_t start = 0; start < bytes.size(); start += kSlice) {
    std::string_view slice = bytes.substr(start, kSlice);
    char* p = Reserve(out, 6 * slice.size());
    out.Used += size_t(PutEscaped(p, slice, utf8) - p);
  }
  Put(out, "\"");
}

// The shortest digits of a finite value, as {fmt} finds them (its Dragonbox,
// the digit finder of its shortest output, called without the formatting
// around it): `value` is 0.Digits times ten to the Point, Digits without
// leading or trailing zeros (empty for zero).
struct Decimal {
  bool Negative = false;
  char Digits[24];
  int Count = 0;
  int Point = 0;
};

template <typename Real>
Decimal DecimalOf(Real value) {
  Decimal d;
  d.Negative = std::signbit(value);
  if (value == 0) return d;
  auto shortest = fmt::detail::dragonbox::to_decimal(std::fabs(value));
  auto significand = shortest.significand;
  int exponent = shortest.exponent;
  while (significand % 10 == 0) {
    significand /= 10;
    ++exponent;
  }
  d.Count = int(std::to_chars(d.Digits, d.Digits + sizeof d.Digits, significand).ptr - d.Digits);
  d.Point = d.Count + exponent;
  return d;
}

// The plain decimal (123.4, 0.001, 1200) of `d`.
char* PutPlain(char* p, const Decimal& d) {
  if (d.Count == 0) {
    *p++ = '0';
    return p;
  }
  if (d.Point <= 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -d.Point; ++i) *p++ = '0';
    std::memcpy(p, d.Digits, size_t(d.Count));
    return p + d.Count;
  }
  for (int i = 0; i < d.Count; ++i) {
    if (i == d.Point) *p++ = '.';
    *p++ = d.Digits[i];
  }
  for (int i = d.Count; i < d.Point; ++i) *p++ = '0';
  return p;
}

// The exponent form (1.234e+05, 1e-07) of `d`, two exponent digits at least.
char* PutExponent(char* p, const Decimal& d) {
  *p++ = d.Digits[0];
  if (d.Count > 1) {
    *p++ = '.';
    std::memcpy(p, d.Digits + 1, size_t(d.Count - 1));
    p += d.Count - 1;
  }
  int exponent = d.Point - 1;
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  if (exponent < 10) *p++ = '0';
  return std::to_chars(p, p + 4, exponent).ptr;
}

// Plain when no longer than the exponent form: the lengths are counted from
// the digits, so only the chosen form is written.
char* PutDecimal(char* p, const Decimal& d) {
  if (d.Negative) *p++ = '-';
  if (d.Count == 0) return PutPlain(p, d);
  int plain = d.Point <= 0 ? 2 - d.Point + d.Count : (d.Point >= d.Count ? d.Point : d.Count + 1);
  int magnitude = d.Point - 1 < 0 ? 1 - d.Point : d.Point - 1;
  int exponent = d.Count + (d.Count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  return plain <= exponent ? PutPlain(p, d) : PutExponent(p, d);
}

template <typename Number>
void PutRealValue(JsonOut& out, Number value) {
  StartValue(out);
  if (std::isnan(value)) return Put(out, "\"NaN\"");
  if (std::isinf(value)) return Put(out, value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  // The shortest form of -0 is "-0", which JSON readers take for the integer 0.
  if (value == 0 && std::signbit(value)) return Put(out, "-0.0");
  char* p = Reserve(out, kTokenRoom);
  out.Used += size_t(PutReal(p, value) - p);
}

}  // namespace

void BeginObject(JsonOut& out, Layout layout) { Begin(out, layout, false); }
void EndObject(JsonOut& out) { End(out, '}'); }
void BeginArray(JsonOut& out, Layout layout) { Begin(out, layout, true); }
void EndArray(JsonOut& out) { End(out, ']'); }

void Key(JsonOut& out, std::string_view name) {
  Separate(out);
  char* p = Reserve(out, name.size() + 4);
  *p++ = '"';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  std::memcpy(p, "\": ", 3);
  out.Used += name.size() + (out.Tight ? 3 : 4);
}

void Unsigned(JsonOut& out, uint64_t value) {
  StartValue(out);
  char* p = Reserve(out, kTokenRoom);
  out.Used += size_t(std::to_chars(p, p + kTokenRoom, value).ptr - p);
}

void Signed(JsonOut& out, int64_t value) {
  StartValue(out);
  char* p = Reserve(out, kTokenRoom);
  out.Used += size_t(std::to_chars(p, p + kTokenRoom, value).ptr - p);
}

void Bool(JsonOut& out, bool value) {
  StartValue(out);
  Put(out, value ? "true" : "false");
}

void Null(JsonOut& out) {
  StartValue(out);
  Put(out, "null");
}

void Real(JsonOut& out, float value) { PutRealValue(out, value); }
void Real(JsonOut& out, double value) { PutRealValue(out, value); }

char* PutReal(char* text, float value) { return PutDecimal(text, DecimalOf(value)); }
char* PutReal(char* text, double value) { return PutDecimal(text, DecimalOf(value)); }

void String(JsonOut& out, std::string_view bytes) { PutString(out, bytes, false); }
void Utf8String(JsonOut& out, std::string_view text) { PutString(out, text, true); }

void FieldString(JsonOut& out, const char* field, size_t capacity) {
  String(out, std::string_view(field, ::strnlen(field, capacity)));
}

bool Finish(JsonOut& out, bool lineEnd) {
  if (lineEnd) Put(out, "\n");
  Flush(out);
  return !out.Failed;
}

void Field(JsonOut& out, std::string_view key, bool value) {
  Key(out, key);
  Bool(out, value);
}

void Field(JsonOut& out, std::string_view key, float value) {
  Key(out, key);
  Real(out, value);
}

void Field(JsonOut& out, std::string_view key, const char* text) {
  Key(out, key);
  String(out, text != nullptr ? text : "");
}

std::string Utf8FromLatin1(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    uint8_t byte = uint8_t(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += char(0xC0 | (byte >> 6));
      text += char(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

}  // namespace meshpeek::json
