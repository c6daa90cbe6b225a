// A small JSON text builder of meshpeek-gltf's own: compact text into a
// string, numbers in the shortest form that reads back to the same double.
//
//   JsonText j;
//   j.BeginObject();
//   j.Key("count"); j.Number(3.0);
//   j.EndObject();
//   // j.Text holds {"count":3}
//
// Structure is the caller's business: keys only inside objects, every Begin
// closed by its End. Commas are placed by the builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gltf {

struct JsonText {
  std::string Text;
  std::vector<bool> Empty;  // per open container: no member written yet
  bool AfterKey = false;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);
  // A finite number in the shortest round-trip form (integers without a
  // fraction); a NaN or infinity, which JSON cannot hold, as 0.
  void Number(double value);
  void Integer(int64_t value);
  void Bool(bool value);
  void Null();
  // A string of UTF-8 text; control characters escaped.
  void String(std::string_view text);
  // An array of numbers.
  void Numbers(const double* values, size_t count);
};

// `bytes` (a name from a .3DS file: Latin-1, any byte) as UTF-8 text.
std::string Utf8FromLatin1(std::string_view bytes);

}  // namespace gltf
