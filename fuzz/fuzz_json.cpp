// libFuzzer target: the input bytes are a .3DS file, written as
// `meshpeek-json --full --normals` writes it (the load with the whole scene,
// the geometry at the start frame with per-face normals, the document into
// memory), the texture lookup in the model's own folder, which holds nothing
// but the model.
//
// Rules (a broken one aborts with its reason): the document is ASCII (names
// above ASCII are escaped) and parses as one JSON object by the reader of
// json_check.h, with "Source" and "error" as written; its size is at most
//     256 x the input's size + 64 KiB
// (a face of 8 bytes of input takes at most about 200 bytes of output with
// its normals); no file outside the workspace is opened (tool_fuzz.h).
#include <optional>
#include <string>

#include "geometry_json.h"
#include "json_check.h"
#include "json_out.h"
#include "meshpeek/meshpeek.h"
#include "scene_json.h"
#include "tool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const toolfuzz::Workspace& w = toolfuzz::TheWorkspace();
  toolfuzz::WriteModel(data, size);
  std::string document;
  uint32_t code = 0;
  {
    toolfuzz::GuardOpens guard;
    meshpeek::LoadOptions load{};
    load.WholeScene = true;
    meshpeek::LoadResult r = meshpeek::LoadFile(w.Model.c_str(), load);
    code = r.Error;
    const meshpeek::WholeScene none = {};
    const meshpeek::WholeScene* whole = r.Whole ? r.Whole : &none;
    std::optional<meshpeek::json::GeometryJson> geometry;
    if (r.Scene != nullptr)
      geometry = meshpeek::json::PrepareGeometryJson(*r.Scene, whole, w.Model.c_str(), r.Scene->StartFrame, true);
    meshpeek::json::JsonOut out{-1};
    out.Text = &document;
    meshpeek::json::WriteSceneDocument(out, w.Model, r.Scene, r.Error, whole, geometry ? &*geometry : nullptr);
    if (!meshpeek::json::Finish(out)) toolfuzz::Broken("the document could not be finished");
  }
  const uint64_t bound = 256 * uint64_t(size) + (uint64_t(64) << 10);
  if (document.size() > bound)
    toolfuzz::Broken("the document is beyond its bound", std::to_string(document.size()) + " bytes for an input of " +
                                                             std::to_string(size));
  for (char c : document)
    if (static_cast<unsigned char>(c) >= 0x80) toolfuzz::Broken("the document is not ASCII");
  toolfuzz::JsonValue root;
  std::string error;
  if (!toolfuzz::ParseJson(document, root, error)) toolfuzz::Broken("the document is not JSON", error);
  const toolfuzz::JsonValue* source = root.Get("Source");
  const toolfuzz::JsonValue* status = root.Get("error");
  const toolfuzz::JsonValue* written = status ? status->Get("code") : nullptr;
  if (source == nullptr || source->S != w.Model) toolfuzz::Broken("the document's Source is not the file");
  if (written == nullptr || written->N != double(code)) toolfuzz::Broken("the document's error code is not the load's");
  static const bool report = std::getenv("MESHPEEK_FUZZ_REPORT") != nullptr;
  if (report) std::fprintf(stderr, "document of %zu bytes for %zu bytes of input\n", document.size(), size);
  return 0;
}
