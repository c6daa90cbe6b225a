// Small glTF files written by the tests themselves: a binary buffer of
// views and accessors, and the document's other parts as JSON text given by
// each test, as a .glb or as a .gltf with its buffer in a data: URI.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gltf_fixture {

// Gathers binary data in one growing buffer while recording a JSON fragment for each view and
// accessor, then joins the fragments with a test's own JSON text into a whole document. The adders
// return the index which that text has to quote, so they run before the text is built and before
// Gltf or Glb. Those two share Json and differ in where the buffer goes: inside the text as
// Base64, or in a chunk after it.
inline std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Up to three bytes fill 24 bits, cut into four six-bit digits; bytes past the end count as
    // zero, and '=' replaces their digits. The single byte 77 gives digits 19 and 16, so "TQ==".
    uint32_t n = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

struct Fixture {
  std::vector<uint8_t> Bin;
  std::vector<std::string> Views, Accessors;

  int AddView(const void* data, size_t bytes) {
    while (Bin.size() % 4 != 0) Bin.push_back(0);
    // Taken after the padding, so every view starts on a multiple of 4, as float and u32 accessors
    // need: after six bytes of u16 indices the next view starts at 8.
    size_t offset = Bin.size();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Bin.insert(Bin.end(), p, p + bytes);
    Views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(bytes) + "}");
    return int(Views.size() - 1);
  }
  // An accessor of its own view: `type` VEC3, VEC2 or SCALAR; `component` 5126 float, 5123 u16, 5125 u32.
  int AddAccessor(int view, int component, size_t count, const char* type, const std::string& more = "") {
    // `more` is pasted in right after the type, so it must be empty or begin with a comma.
    Accessors.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(component) +
                        ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + more + "}");
    return int(Accessors.size() - 1);
  }
  int AddFloats(const std::vector<float>& values, const char* type, int perElement) {
    // The count is in elements, not floats: nine floats at three each make 3.
    return AddAccessor(AddView(values.data(), values.size() * 4), 5126, values.size() / size_t(perElement), type);
  }
  int AddIndices16(const std::vector<uint16_t>& values) {
    return AddAccessor(AddView(values.data(), values.size() * 2), 5123, values.size(), "SCALAR");
  }
  int AddIndices32(const std::vector<uint32_t>& values) {
    return AddAccessor(AddView(values.data(), values.size() * 4), 5125, values.size(), "SCALAR");
  }

  static std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out;
  }
  // The document: `body` holds its members besides asset and the buffer's
  // parts ("scene":0,"scenes":[...],"nodes":[...],...), without braces.
  std::string Json(const std::string& body, const std::string& bufferUri) const {
    std::string json = "{\"asset\":{\"version\":\"2.0\"}";
    if (!body.empty()) json += "," + body;
    if (!Bin.empty()) {
      // Without a uri, the buffer is the .glb's binary chunk.
      json += ",\"buffers\":[{\"byteLength\":" + std::to_string(Bin.size()) +
              (bufferUri.empty() ? std::string() : ",\"uri\":\"" + bufferUri + "\"") + "}]";
      json += ",\"bufferViews\":[" + Join(Views) + "]";
    }
    if (!Accessors.empty()) json += ",\"accessors\":[" + Join(Accessors) + "]";
    return json + "}";
  }
  std::vector<uint8_t> Gltf(const std::string& body) const {
    std::string json = Json(body, Bin.empty() ? "" : "data:application/octet-stream;base64," + Base64(Bin));
    return std::vector<uint8_t>(json.begin(), json.end());
  }
  std::vector<uint8_t> Glb(const std::string& body) const {
    std::string json = Json(body, "");
    while (json.size() % 4 != 0) json += ' ';
    // A copy is padded, so Bin and the byteLength already written keep the unpadded size.
    std::vector<uint8_t> bin = Bin;
    while (bin.size() % 4 != 0) bin.push_back(0);
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    };
    // Summed after both paddings: 40 bytes of JSON and 12 of binary give 12 + 8 + 40 + 8 + 12 =
    // 80.
    uint32_t total = uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size()));
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    word(2);
    word(total);
    word(uint32_t(json.size()));
    word(0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
      word(uint32_t(bin.size()));
      word(0x004E4942);
      out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
  }
};

}  // namespace gltf_fixture
