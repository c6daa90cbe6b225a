// Object blocks and what they hold: the object flags, meshes with their
// matrix, smoothing groups and mapping data, cameras, and the making of lights.
#include "whole_context.h"

namespace meshpeek::whole {

namespace {

constexpr float kIdentityMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The records of a kind made since `from` get the block's values, unless a
// deeper block gave them its own.
template <typename Record>
void GiveBlock(RecordList<Record>& list, uint32_t from, const WholeObjectBlock& block) {
  for (uint32_t i = from; i < list.Made; ++i) {
    if (list.Items[i]->Block.Offset == 0) list.Items[i]->Block = block;
  }
}

// 4000: the name (the scene has it), then sub-chunks, which the ordinary
// walk walks; the flags apply to the meshes, lights and cameras made inside.
void VisitObjectBlock(Context& c) {
  const uint32_t objects = c.Objects.Made, lights = c.Lights.Made, cameras = c.Cameras.Made;
  ReadText(c);
  WholeObjectBlock block = {};
  block.Offset = CurrentChunk(c).Start;
  Targets offer;
  offer.Block = &block;
  WalkSubChunks(c, true, offer);
  GiveBlock(c.Objects, objects, block);
  GiveBlock(c.Lights, lights, block);
  GiveBlock(c.Cameras, cameras, block);
}

bool VisitBlockChunk(Context& c, uint16_t id, WholeObjectBlock& block) {
  if (id >= 0x4010 && id <= 0x4017) {
    block.ObjectFlags = uint16_t(block.ObjectFlags | (1u << (id - 0x4010)));
    return true;
  }
  if (id == 0x4F00) {
    block.HasHierarchy = true;
    block.HierarchyId = ReadU16(c);
    return true;
  }
  if (id == 0x4F10) {
    block.HasHierarchyParent = true;
    block.HierarchyParent = ReadU16(c);
    return true;
  }
  return false;
}

void VisitMesh(Context& c) {
  WholeMeshObject* mesh = MakeRecord(c, c.Objects);
  if (mesh != nullptr) std::memcpy(mesh->Matrix, kIdentityMatrix, sizeof mesh->Matrix);
  Targets offer;
  offer.Mesh = mesh;
  WalkSubChunks(c, true, offer);
}

// 4120, as the scene's walk reads it: the faces that lie wholly in the chunk
// become the current mesh's faces (its smoothing list starts anew), and the
// sub-chunks are walked only after a whole list.
void VisitFaceList(Context& c) {
  const uint16_t announced = ReadU16(c);
  const uint32_t room = BytesLeft(c) / 8;
  const uint32_t present = announced < room ? announced : room;
  ReadBytes(c, present * 8);
  WholeMeshObject* mesh = c.Objects.Current;
  if (mesh != nullptr) {
    mesh->SmoothingGroupCount = 0;
    mesh->SmoothingGroups = nullptr;
  }
  if (present < announced) return;
  Targets offer;
  offer.FaceOwner = mesh;
  offer.FaceCount = present;
  WalkSubChunks(c, true, offer);
}

// 4150: one mask per face of the enclosing list. A short list is padded with
// 0; the array of a face list is made once, however many lists follow.
void VisitSmoothingGroups(Context& c, WholeMeshObject& mesh, uint32_t faces) {
  if (faces == 0) return;
  if (mesh.SmoothingGroupCount != faces) {
    mesh.SmoothingGroups = AllocateArray<uint32_t>(c, faces);
    if (mesh.SmoothingGroups == nullptr) return;
    mesh.SmoothingGroupCount = faces;
  }
  const uint32_t room = BytesLeft(c) / 4;
  const uint32_t present = faces < room ? faces : room;
  const uint8_t* bytes = ReadBytes(c, present * 4);
  for (uint32_t i = 0; i < faces; ++i) mesh.SmoothingGroups[i] = i < present ? LoadU32(bytes + 4 * i) : 0;
  if (present < faces) Warn(c, kShortSmoothingWarning);
}

void VisitBoxMap(Context& c, WholeMeshObject& mesh) {
  mesh.BoxMap = WholeBoxMap{};
  mesh.BoxMap.Present = true;
  for (const char*& name : mesh.BoxMap.Materials) name = ReadText(c);
}

void VisitPointFlags(Context& c, WholeMeshObject& mesh) {
  const uint16_t announced = ReadU16(c);
  const uint32_t room = BytesLeft(c) / 2;
  const uint32_t present = announced < room ? announced : room;
  const uint8_t* bytes = ReadBytes(c, present * 2);
  mesh.PointFlagCount = 0;
  mesh.PointFlags = AllocateArray<uint16_t>(c, present);
  if (mesh.PointFlags != nullptr) {
    for (uint32_t i = 0; i < present; ++i) mesh.PointFlags[i] = LoadU16(bytes + 2 * i);
    mesh.PointFlagCount = present;
  }
  if (present < announced) Warn(c, kShortListWarning);
}

void VisitTextureInfo(Context& c, WholeTextureInfo& info) {
  info = WholeTextureInfo{};
  info.Present = true;
  info.MapType = ReadU16(c);
  info.TileU = ReadF32(c);
  info.TileV = ReadF32(c);
  info.IconPosition = ReadTriple(c);
  info.IconScale = ReadF32(c);
  for (float& value : info.IconMatrix) value = ReadF32(c);
  info.PlanarWidth = ReadF32(c);
  info.PlanarHeight = ReadF32(c);
  info.CylinderHeight = ReadF32(c);
}

// 4160 and 4165, which the scene's walk reads for its current mesh wherever
// they stand: a matrix only whole, as there.
void VisitMatrix(Context& c) {
  const uint8_t* bytes = ReadBytes(c, 48);
  WholeMeshObject* mesh = c.Objects.Current;
  if (bytes == nullptr || mesh == nullptr) return;
  for (int i = 0; i < 12; ++i) mesh->Matrix[i] = LoadF32(bytes + 4 * i);
  mesh->HasMatrix = true;
}

void VisitMeshColor(Context& c) {
  const uint8_t* byte = ReadBytes(c, 1);
  WholeMeshObject* mesh = c.Objects.Current;
  if (byte == nullptr || mesh == nullptr) return;
  mesh->HasColor = true;
  mesh->Color = byte[0];
}

// 4700: position, target, roll and lens (the scene keeps them), then
// sub-chunks that the scene's walk walks.
void VisitCamera(Context& c) {
  WholeCamera* camera = MakeRecord(c, c.Cameras);
  ReadBytes(c, 28);
  const float lens = ReadF32(c);
  if (camera != nullptr) camera->Lens = lens;
  Targets offer;
  offer.Camera = camera;
  WalkSubChunks(c, true, offer);
}

bool VisitCameraChunk(Context& c, uint16_t id, WholeCamera& camera) {
  if (id == 0x4710) {
    camera.SeeCone = true;
    return true;
  }
  if (id == 0x4720) {
    camera.HasRanges = true;
    camera.Near = ReadF32(c);
    camera.Far = ReadF32(c);
    return true;
  }
  return false;
}

// 4600: the scene's walk makes the light and reads nothing of it.
void VisitLight(Context& c) {
  WholeLight* light = MakeRecord(c, c.Lights);
  if (light == nullptr) return;
  light->Multiplier = 1.0f;
  light->Position = ReadTriple(c);
  Targets offer;
  offer.Light = light;
  offer.Color = &light->Color;
  WalkSubChunks(c, false, offer);
}

bool VisitOrdinaryObjectChunk(Context& c, uint16_t id) {
  switch (id) {
    case 0x4000: VisitObjectBlock(c); return true;
    case 0x4100: VisitMesh(c); return true;
    case 0x4120: VisitFaceList(c); return true;
    case 0x4160: VisitMatrix(c); return true;
    case 0x4165: VisitMeshColor(c); return true;
    case 0x4600: VisitLight(c); return true;
    case 0x4700: VisitCamera(c); return true;
    case 0x4110: case 0x4130: case 0x4140: return true;  // the scene has them
    default: return false;
  }
}

}  // namespace

bool VisitObjectChunk(Context& c, uint16_t id, bool ordinary) {
  if (ordinary) return VisitOrdinaryObjectChunk(c, id);
  const Targets& offer = c.Offer;
  const uint16_t parent = ParentId(c);
  if (parent == 0x4000 && offer.Block != nullptr) return VisitBlockChunk(c, id, *offer.Block);
  if (parent == 0x4100 && offer.Mesh != nullptr) {
    if (id == 0x4111) return VisitPointFlags(c, *offer.Mesh), true;
    if (id == 0x4170) return VisitTextureInfo(c, offer.Mesh->TextureInfo), true;
    return false;
  }
  // A list of another mesh's faces (after a mesh inside the list) is not this one's.
  if (parent == 0x4120 && offer.FaceOwner != nullptr && offer.FaceOwner == c.Objects.Current) {
    if (id == 0x4150) return VisitSmoothingGroups(c, *offer.FaceOwner, offer.FaceCount), true;
    if (id == 0x4190) return VisitBoxMap(c, *offer.FaceOwner), true;
    return false;
  }
  if (parent == 0x4700 && offer.Camera != nullptr) return VisitCameraChunk(c, id, *offer.Camera);
  return false;
}

}  // namespace meshpeek::whole
