/*
 * A recursive-descent reader that builds the JsonValue tree in one forward pass. ParseJson sets up
 * a Parser, whose Value calls itself for members and elements and hands strings and numbers to
 * String and Number. They share the cursor P into the caller's text, and on success each leaves it
 * just past what it read. The first failure records its message and offset, and false then passes
 * up through the callers. Utf8Length serves both the strings of a document and IsValidUtf8.
 */
#include "json_check.h"

#include <cmath>
#include <cstdlib>

namespace toolfuzz {

// Searches in file order, so of duplicate keys, which the parser keeps, the first wins. The
// pointer leads into Values and lasts only while that vector is unchanged.
const JsonValue* JsonValue::Get(std::string_view key) const {
  if (K != Object) return nullptr;
  for (size_t i = 0; i < Keys.size(); ++i)
    if (Keys[i] == key) return &Values[i];
  return nullptr;
}

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  // The lead byte gives the length. 80 to BF are continuation bytes, C0 and C1 could only begin
  // overlong forms, and F5 upwards would pass U+10FFFF, so these all give 0.
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  unsigned char d = byte(i + 1);
  if (c == 0xE0 && d < 0xA0) return 0;  // overlong
  if (c == 0xED && d > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && d < 0x90) return 0;  // overlong
  if (c == 0xF4 && d > 0x8F) return 0;  // beyond U+10FFFF
  return n;
}

// ParseJson fills this as an aggregate, so the order of the fields matters there.
struct Parser {
  std::string_view T;
  size_t P = 0;
  int MaxDepth;
  std::string Error;

  // Keeps the first message only: when Hex4 fails inside a surrogate pair, the caller's later "bad
  // low surrogate" does not replace it.
  bool Fail(const char* what) {
    if (Error.empty()) Error = std::string(what) + " at byte " + std::to_string(P);
    return false;
  }
  void Space() {
    while (P < T.size() && (T[P] == ' ' || T[P] == '\t' || T[P] == '\n' || T[P] == '\r')) ++P;
  }
  // substr shortens the slice at the end of the text, so a cut-off word such as "tru" compares
  // unequal instead of being read past the end.
  bool Literal(const char* word) {
    std::string_view w(word);
    if (T.substr(P, w.size()) != w) return Fail("bad literal");
    P += w.size();
    return true;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool Hex4(unsigned& out) {
    if (P + 4 > T.size()) return Fail("short \\u escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      int h = Hex(T[P + size_t(k)]);
      if (h < 0) return Fail("bad \\u escape");
      out = out * 16 + unsigned(h);
    }
    P += 4;
    return true;
  }
  // Each continuation byte carries six bits: U+00E9 becomes C3 A9.
  static void PutUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += char(cp);
    } else if (cp < 0x800) {
      s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    } else {
      s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F)), s += char(0x80 | ((cp >> 6) & 0x3F)),
          s += char(0x80 | (cp & 0x3F));
    }
  }
  // Expects P on the opening quote and appends to `s`, so callers pass an empty string.
  bool String(std::string& s) {
    ++P;  // the opening quote
    for (;;) {
      if (P >= T.size()) return Fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(T[P]);
      if (c == '"') {
        ++P;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        if (++P >= T.size()) return Fail("unterminated escape");
        char e = T[P++];
        switch (e) {
          case '"': s += '"'; break;
          case '\\': s += '\\'; break;
          case '/': s += '/'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          case 'n': s += '\n'; break;
          case 'r': s += '\r'; break;
          case 't': s += '\t'; break;
          case 'u': {
            unsigned cp;
            if (!Hex4(cp)) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              unsigned low;
              if (T.substr(P, 2) != "\\u") return Fail("lone high surrogate");
              P += 2;
              if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail("bad low surrogate");
              // Each half holds ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              return Fail("lone low surrogate");
            }
            PutUtf8(s, cp);
            break;
          }
          default: return Fail("bad escape");
        }
        continue;
      }
      size_t n = Utf8Length(T, P);
      if (n == 0) return Fail("invalid UTF-8 in a string");
      s.append(T.substr(P, n));
      P += n;
    }
  }
  // Walks the JSON grammar by hand first, because strtod alone would also take "inf", hexadecimal
  // and leading zeros.
  bool Number(double& out) {
    size_t start = P;
    if (P < T.size() && T[P] == '-') ++P;
    if (P >= T.size()) return Fail("bad number");
    if (T[P] == '0') {
      // A zero ends the integer part: of "01" only the 0 is read, and the caller then fails on the
      // 1.
      ++P;
    } else if (T[P] >= '1' && T[P] <= '9') {
      while (P < T.size() && T[P] >= '0' && T[P] <= '9') ++P;
    } else {
      return Fail("bad number");
    }
    if (P < T.size() && T[P] == '.') {
      ++P;
      if (P >= T.size() || T[P] < '0' || T[P] > '9') return Fail("bad fraction");
      while (P < T.size() && T[P] >= '0' && T[P] <= '9') ++P;
    }
    if (P < T.size() && (T[P] == 'e' || T[P] == 'E')) {
      ++P;
      if (P < T.size() && (T[P] == '+' || T[P] == '-')) ++P;
      if (P >= T.size() || T[P] < '0' || T[P] > '9') return Fail("bad exponent");
      while (P < T.size() && T[P] >= '0' && T[P] <= '9') ++P;
    }
    // strtod needs a terminating null, which a view does not promise.
    std::string text(T.substr(start, P - start));
    out = std::strtod(text.c_str(), nullptr);
    // Overflow such as 1e400 comes back as infinity and is refused here.
    if (!std::isfinite(out)) return Fail("number beyond a double");
    return true;
  }
  // Expects a fresh `v`. The root has depth 0, so a limit of 1 admits [1] but not [[1]]; the limit
  // also bounds the recursion.
  bool Value(JsonValue& v, int depth) {
    if (depth > MaxDepth) return Fail("nesting too deep");
    Space();
    if (P >= T.size()) return Fail("value expected");
    char c = T[P];
    if (c == '{') {
      v.K = JsonValue::Object;
      ++P;
      Space();
      // Only an empty object may close here; after a comma the loop demands a key, which rules out
      // trailing commas.
      if (P < T.size() && T[P] == '}') return ++P, true;
      for (;;) {
        Space();
        if (P >= T.size() || T[P] != '"') return Fail("key expected");
        std::string key;
        if (!String(key)) return false;
        Space();
        if (P >= T.size() || T[P] != ':') return Fail("':' expected");
        ++P;
        // Key and value are added together to keep the two vectors in step.
        v.Keys.push_back(std::move(key));
        v.Values.emplace_back();
        if (!Value(v.Values.back(), depth + 1)) return false;
        Space();
        if (P < T.size() && T[P] == ',') {
          ++P;
          continue;
        }
        if (P < T.size() && T[P] == '}') return ++P, true;
        return Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v.K = JsonValue::Array;
      ++P;
      Space();
      if (P < T.size() && T[P] == ']') return ++P, true;
      for (;;) {
        v.A.emplace_back();
        if (!Value(v.A.back(), depth + 1)) return false;
        Space();
        if (P < T.size() && T[P] == ',') {
          ++P;
          continue;
        }
        if (P < T.size() && T[P] == ']') return ++P, true;
        return Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      v.K = JsonValue::String;
      return String(v.S);
    }
    if (c == 't') return v.K = JsonValue::Bool, v.B = true, Literal("true");
    if (c == 'f') return v.K = JsonValue::Bool, v.B = false, Literal("false");
    if (c == 'n') return v.K = JsonValue::Null, Literal("null");
    // Any other character lands here too, so a stray letter is reported as "bad number".
    v.K = JsonValue::Number;
    return Number(v.N);
  }
};

}  // namespace

bool ParseJson(std::string_view text, JsonValue& out, std::string& error, int maxDepth) {
  Parser p{text, 0, maxDepth, {}};
  // Clears what an earlier parse left; after a failure `out` may hold a partly built tree.
  out = JsonValue{};
  bool ok = p.Value(out, 0);
  if (ok) {
    p.Space();
    if (p.P != text.size()) ok = p.Fail("text after the document");
  }
  error = p.Error;
  return ok;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace toolfuzz
