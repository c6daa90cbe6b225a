// The object blocks (4000) and what they hold: meshes (4100) with their
// lists, matrix and mapping data, lights (4600) with their spot, and
// cameras (4700).
//
// The records of the three kinds are written in one sequence that keeps the
// order of each kind; records the details place in one block (the same
// block offset and name) share a 4000 block and its flags. Records without
// a name stand outside any block before the first one, the one place where
// the loader gives a record no name.
#include <map>
#include <string>

#include "save_context.h"

namespace meshpeek::write {

namespace {

enum class Kind { Mesh, Light, Camera };

struct Record {
  Kind Of;
  uint32_t Index;
};

const WholeObjectBlock* BlockOf(const SaveContext& c, const Record& r) {
  if (c.Whole == nullptr) return nullptr;
  switch (r.Of) {
    case Kind::Mesh: return &c.Whole->Objects[r.Index].Block;
    case Kind::Light: return &c.Whole->Lights[r.Index].Block;
    case Kind::Camera: return &c.Whole->Cameras[r.Index].Block;
  }
  return nullptr;
}

std::string_view RecordName(const SaveContext& c, const Record& r) {
  switch (r.Of) {
    case Kind::Mesh: return NameOf(c.Records.Objects[r.Index]->Name);
    case Kind::Light: return NameOf(c.Records.Lights[r.Index]->Name);
    case Kind::Camera: return NameOf(c.Records.Cameras[r.Index]->Name);
  }
  return {};
}

// The file's material name of a face's (cut) material name: the full name of
// the last material the scene names so, for readers that compare in full.
std::map<std::string, std::string> FullMaterialNames(const SaveContext& c) {
  std::map<std::string, std::string> names;
  if (c.Whole == nullptr) return names;
  for (uint32_t i = 0; i < c.Records.MaterialCount; ++i) {
    names[std::string(NameOf(c.Records.Materials[i]->Name))] = std::string(TextOf(c.Whole->Materials[i].Name));
  }
  return names;
}

uint16_t FaceFlags(const Face& f) {
  return uint16_t((f.EdgeAB ? 4 : 0) | (f.EdgeBC ? 2 : 0) | (f.EdgeCA ? 1 : 0) | (f.WrapU ? 8 : 0) | (f.WrapV ? 16 : 0));
}

bool AnyBits(const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i)
    if (p[i] != 0) return true;
  return false;
}

void PutFaceMaterials(SaveContext& c, const MeshObject& o, const std::map<std::string, std::string>& fullNames) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<uint16_t>> faces;
  for (uint32_t i = 0; i < o.FaceCount; ++i) {
    std::string name(NameOf(o.Faces[i].MaterialName));
    if (name.empty()) continue;
    auto [entry, fresh] = faces.try_emplace(name);
    if (fresh) order.push_back(name);
    entry->second.push_back(uint16_t(i));
  }
  for (const std::string& name : order) {
    const auto full = fullNames.find(name);
    const std::vector<uint16_t>& list = faces[name];
    BeginChunk(c.Out, 0x4130);
    PutText(c.Out, full != fullNames.end() ? std::string_view(full->second) : std::string_view(name));
    PutU16(c.Out, uint16_t(list.size()));
    for (uint16_t face : list) PutU16(c.Out, face);
    EndChunk(c.Out);
  }
}

void PutFaceList(SaveContext& c, const MeshObject& o, const WholeMeshObject* w,
                 const std::map<std::string, std::string>& fullNames) {
  if (o.FaceCount == 0 && !(w && w->BoxMap.Present)) return;
  BeginChunk(c.Out, 0x4120);
  PutU16(c.Out, o.FaceCount);
  for (uint32_t i = 0; i < o.FaceCount; ++i) {
    const Face& f = o.Faces[i];
    PutU16(c.Out, f.A);
    PutU16(c.Out, f.B);
    PutU16(c.Out, f.C);
    PutU16(c.Out, FaceFlags(f));
  }
  PutFaceMaterials(c, o, fullNames);
  if (w != nullptr && w->SmoothingGroupCount != 0 && o.FaceCount != 0) {
    BeginChunk(c.Out, 0x4150);
    for (uint32_t i = 0; i < o.FaceCount; ++i) PutU32(c.Out, i < w->SmoothingGroupCount ? w->SmoothingGroups[i] : 0);
    EndChunk(c.Out);
  }
  if (w != nullptr && w->BoxMap.Present) {
    BeginChunk(c.Out, 0x4190);
    for (const char* name : w->BoxMap.Materials) PutText(c.Out, TextOf(name));
    EndChunk(c.Out);
  }
  EndChunk(c.Out);
}

// 4160 from the scene's rotation and translation: the inverse of the loader's
// exchange of Y and Z on both indices.
void PutSceneMatrix(SaveContext& c, const MeshObject& o) {
  const float (&r)[3][3] = o.Rotation;
  const float f[12] = {r[0][0], r[0][2], r[0][1], r[2][0], r[2][2], r[2][1],
                       r[1][0], r[1][2], r[1][1], o.Translation.X, o.Translation.Z, o.Translation.Y};
  BeginChunk(c.Out, 0x4160);
  for (float value : f) PutF32(c.Out, value);
  EndChunk(c.Out);
}

void PutTextureInfo(SaveContext& c, const WholeTextureInfo& info) {
  BeginChunk(c.Out, 0x4170);
  PutU16(c.Out, info.MapType);
  PutF32(c.Out, info.TileU);
  PutF32(c.Out, info.TileV);
  PutTriple(c.Out, info.IconPosition);
  PutF32(c.Out, info.IconScale);
  for (float value : info.IconMatrix) PutF32(c.Out, value);
  PutF32(c.Out, info.PlanarWidth);
  PutF32(c.Out, info.PlanarHeight);
  PutF32(c.Out, info.CylinderHeight);
  EndChunk(c.Out);
}

void WriteMesh(SaveContext& c, uint32_t index, const std::map<std::string, std::string>& fullNames) {
  const MeshObject& o = *c.Records.Objects[index];
  const WholeMeshObject* w = c.Whole ? &c.Whole->Objects[index] : nullptr;
  BeginChunk(c.Out, 0x4100);
  if (o.VertexCount != 0) {
    BeginChunk(c.Out, 0x4110);
    PutU16(c.Out, o.VertexCount);
    for (uint32_t i = 0; i < o.VertexCount; ++i) PutTriple(c.Out, {o.Vertices[i].X, o.Vertices[i].Y, o.Vertices[i].Z});
    EndChunk(c.Out);
  }
  if (w != nullptr && w->PointFlagCount != 0) {
    uint32_t count = w->PointFlagCount;
    if (count > 65535) {
      AddNote(c, "list-cut", NameOf(o.Name), "the point flag list is cut to 65,535 entries");
      count = 65535;
    }
    BeginChunk(c.Out, 0x4111);
    PutU16(c.Out, uint16_t(count));
    for (uint32_t i = 0; i < count; ++i) PutU16(c.Out, w->PointFlags[i]);
    EndChunk(c.Out);
  }
  bool mapped = false;
  for (uint32_t i = 0; i < o.VertexCount && !mapped; ++i) mapped = AnyBits(&o.Vertices[i].U, 2 * sizeof(float));
  if (mapped) {
    BeginChunk(c.Out, 0x4140);
    PutU16(c.Out, o.VertexCount);
    for (uint32_t i = 0; i < o.VertexCount; ++i) {
      PutF32(c.Out, o.Vertices[i].U);
      PutF32(c.Out, o.Vertices[i].V);
    }
    EndChunk(c.Out);
  }
  PutFaceList(c, o, w, fullNames);
  if (w != nullptr) {
    if (w->HasMatrix) {
      BeginChunk(c.Out, 0x4160);
      for (float value : w->Matrix) PutF32(c.Out, value);
      EndChunk(c.Out);
    }
  } else if (AnyBits(o.Rotation, sizeof o.Rotation) || AnyBits(&o.Translation, sizeof o.Translation)) {
    PutSceneMatrix(c, o);
  }
  // The scene's Visible is "the last 4165 read held 0"; the details keep
  // that byte. They disagree only after damage (a 4165 cut short reads as 0
  // in the scene and holds nothing in the details): the scene's record is
  // kept then, with the byte that gives it.
  const bool detailsColor = w != nullptr && w->HasColor;
  bool hasColor = w != nullptr ? detailsColor : o.Visible;
  uint8_t color = detailsColor ? w->Color : 0;
  if (w != nullptr && o.Visible != (detailsColor && w->Color == 0)) {
    hasColor = true;
    color = o.Visible ? 0 : 1;
    AddNote(c, "visibility-kept", NameOf(o.Name), "the mesh colour byte is written as the scene's visibility gives it");
  }
  if (hasColor) {
    BeginChunk(c.Out, 0x4165);
    PutU8(c.Out, color);  // 0: visible
    EndChunk(c.Out);
  }
  if (w != nullptr && w->TextureInfo.Present) PutTextureInfo(c, w->TextureInfo);
  EndChunk(c.Out);
}

void PutSpotValues(SaveContext& c, const WholeSpot& spot) {
  if (AnyBits(&spot.Roll, sizeof spot.Roll)) PutFloatChunk(c, 0x4656, spot.Roll);
  if (spot.Shadowed) PutFlagChunk(c.Out, 0x4630);
  if (spot.RayShadows) PutFlagChunk(c.Out, 0x4627);
  if (spot.HasLocalShadow) {
    BeginChunk(c.Out, 0x4641);
    PutF32(c.Out, spot.ShadowBias);
    PutF32(c.Out, spot.ShadowFilter);
    PutU16(c.Out, uint16_t(spot.ShadowMapSize));
    EndChunk(c.Out);
  }
  if (spot.SeeCone) PutFlagChunk(c.Out, 0x4650);
  if (spot.Rectangular) PutFlagChunk(c.Out, 0x4651);
  if (spot.Overshoot) PutFlagChunk(c.Out, 0x4652);
  if (!TextOf(spot.Projector).empty()) PutTextChunk(c, 0x4653, TextOf(spot.Projector));
  if (spot.HasAspect) PutFloatChunk(c, 0x4657, spot.Aspect);
  if (spot.HasRayBias) PutFloatChunk(c, 0x4658, spot.RayBias);
}

void WriteLight(SaveContext& c, uint32_t index) {
  const WholeLight* w = c.Whole ? &c.Whole->Lights[index] : nullptr;
  BeginChunk(c.Out, 0x4600);
  PutTriple(c.Out, w ? w->Position : Vector3{0, 0, 0});
  if (w != nullptr) {
    PutColorChunks(c, w->Color);
    if (w->Off) PutFlagChunk(c.Out, 0x4620);
    if (w->Attenuate) {
      BeginChunk(c.Out, 0x4625);
      if (w->HasAttenuateValue) PutF32(c.Out, w->AttenuateValue);
      EndChunk(c.Out);
    }
    if (w->HasInnerRange) PutFloatChunk(c, 0x4659, w->InnerRange);
    if (w->HasOuterRange) PutFloatChunk(c, 0x465A, w->OuterRange);
    if (w->HasMultiplier) PutFloatChunk(c, 0x465B, w->Multiplier);
    for (uint32_t k = 0; k < w->ExcludeCount; ++k) {
      BeginChunk(c.Out, 0x4654);
      PutText(c.Out, TextOf(w->Excludes[k]));
      EndChunk(c.Out);
    }
    if (w->IsSpot) {
      BeginChunk(c.Out, 0x4610);
      PutTriple(c.Out, w->Spot.Target);
      PutF32(c.Out, w->Spot.Hotspot);
      PutF32(c.Out, w->Spot.Falloff);
      PutSpotValues(c, w->Spot);
      EndChunk(c.Out);
    } else {
      PutSpotValues(c, w->Spot);  // the loader reads a spot's values under the light too
    }
  }
  EndChunk(c.Out);
}

void WriteCamera(SaveContext& c, uint32_t index) {
  const Camera& cam = *c.Records.Cameras[index];
  const WholeCamera* w = c.Whole ? &c.Whole->Cameras[index] : nullptr;
  BeginChunk(c.Out, 0x4700);
  PutTriple(c.Out, cam.Position);
  PutTriple(c.Out, cam.Target);
  PutF32(c.Out, cam.Roll);
  PutF32(c.Out, w ? w->Lens : cam.Fov);
  if (w != nullptr && w->SeeCone) PutFlagChunk(c.Out, 0x4710);
  if (w != nullptr && w->HasRanges) {
    BeginChunk(c.Out, 0x4720);
    PutF32(c.Out, w->Near);
    PutF32(c.Out, w->Far);
    EndChunk(c.Out);
  }
  EndChunk(c.Out);
}

void WriteRecord(SaveContext& c, const Record& r, const std::map<std::string, std::string>& fullNames) {
  switch (r.Of) {
    case Kind::Mesh: WriteMesh(c, r.Index, fullNames); break;
    case Kind::Light: WriteLight(c, r.Index); break;
    case Kind::Camera: WriteCamera(c, r.Index); break;
  }
}

void PutBlockValues(SaveContext& c, const WholeObjectBlock& block) {
  for (int bit = 0; bit < 8; ++bit)
    if (block.ObjectFlags & (1u << bit)) PutFlagChunk(c.Out, uint16_t(0x4010 + bit));
  if (block.HasHierarchy) {
    BeginChunk(c.Out, 0x4F00);
    PutU16(c.Out, block.HierarchyId);
    EndChunk(c.Out);
  }
  if (block.HasHierarchyParent) {
    BeginChunk(c.Out, 0x4F10);
    PutU16(c.Out, block.HierarchyParent);
    EndChunk(c.Out);
  }
}

// The records of the three kinds in one sequence, each kind in its order:
// always the head whose block stands first in the file (a record outside any
// block keeps the place of the record before it).
std::vector<Record> RecordSequence(const SaveContext& c) {
  const uint32_t counts[3] = {c.Records.ObjectCount, c.Records.LightCount, c.Records.CameraCount};
  uint32_t next[3] = {0, 0, 0};
  uint64_t lastKey[3] = {0, 0, 0};
  std::vector<Record> sequence;
  sequence.reserve(size_t(counts[0]) + counts[1] + counts[2]);
  for (;;) {
    int best = -1;
    uint64_t bestKey = 0;
    for (int k = 0; k < 3; ++k) {
      if (next[k] >= counts[k]) continue;
      const WholeObjectBlock* block = BlockOf(c, Record{Kind(k), next[k]});
      const uint64_t key = block && block->Offset != 0 ? block->Offset : lastKey[k];
      if (best < 0 || key < bestKey) best = k, bestKey = key;
    }
    if (best < 0) return sequence;
    lastKey[best] = bestKey;
    sequence.push_back(Record{Kind(best), next[best]++});
  }
}

bool SameBlock(const SaveContext& c, const Record& a, const Record& b) {
  const WholeObjectBlock* x = BlockOf(c, a);
  const WholeObjectBlock* y = BlockOf(c, b);
  return x != nullptr && y != nullptr && x->Offset != 0 && x->Offset == y->Offset && RecordName(c, a) == RecordName(c, b);
}

}  // namespace

void WriteObjectBlocks(SaveContext& c) {
  const std::map<std::string, std::string> fullNames = FullMaterialNames(c);
  const std::vector<Record> sequence = RecordSequence(c);
  // The nameless records first, outside any block (the loader names every
  // record after the first block).
  for (const Record& r : sequence) {
    if (RecordName(c, r).empty()) WriteRecord(c, r, fullNames);
  }
  for (size_t i = 0; i < sequence.size() && c.Out.Error == kSaveOk;) {
    const std::string_view name = RecordName(c, sequence[i]);
    if (name.empty()) {
      ++i;
      continue;
    }
    BeginChunk(c.Out, 0x4000);
    PutText(c.Out, name);
    size_t end = i + 1;
    while (end < sequence.size() && SameBlock(c, sequence[i], sequence[end])) ++end;
    for (size_t k = i; k < end; ++k) WriteRecord(c, sequence[k], fullNames);
    if (const WholeObjectBlock* block = BlockOf(c, sequence[i])) PutBlockValues(c, *block);
    EndChunk(c.Out);
    i = end;
  }
}

}  // namespace meshpeek::write
