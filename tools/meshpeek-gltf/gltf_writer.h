// Writing a glTF document: binary .glb (one file, images embedded), or JSON
// .gltf with one .bin beside it and the images as files.
#pragma once

#include <string>

#include "gltf_document.h"
#include "json_out.h"

namespace meshpeek::gltf {

// The document's JSON text. `bufferUri` names the .bin of a .gltf; empty for
// a .glb, whose buffer is its binary chunk. Buffer views are laid out in
// order, each at a multiple of 4 bytes.
std::string DocumentJson(const Document& doc, const std::string& bufferUri);

// A number of glTF's text, in its shortest round-trip form; a NaN or an
// infinity, which JSON cannot hold, and -0 (which some readers take for an
// integer) as 0.
void PutNumber(meshpeek::json::JsonOut& j, double value);
// An array of such numbers.
void PutNumbers(meshpeek::json::JsonOut& j, const double* values, size_t count);

// A member of the open object: its key, then the value (a number as
// PutNumber writes it, UTF-8 text).
void IntegerField(meshpeek::json::JsonOut& j, std::string_view key, int64_t value);
void NumberField(meshpeek::json::JsonOut& j, std::string_view key, double value);
void NumbersField(meshpeek::json::JsonOut& j, std::string_view key, const double* values, size_t count);
void TextField(meshpeek::json::JsonOut& j, std::string_view key, std::string_view text);
void BoolField(meshpeek::json::JsonOut& j, std::string_view key, bool value);

// Writes `doc` as a .glb at `path` ("-": standard output): the images must
// sit in buffer views. Every file is written by the tools' safe writer
// (output_file.h), so a failure leaves no half file. False with `error` set
// on failure.
bool WriteGlb(const Document& doc, const std::string& path, std::string& error);

// Writes `doc` as a .gltf at `path`, its buffer as PATH-without-.gltf + ".bin"
// and each image as its FileName in the same directory.
bool WriteGltf(const Document& doc, const std::string& path, std::string& error);

// `name` percent-encoded for use as a relative URI (RFC 3986 unreserved
// characters kept).
std::string UriEncode(const std::string& name);

}  // namespace meshpeek::gltf
