// The import's entry points, names, the checked accessor reader and the
// records' final links.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "gltf_parse.h"
#include "import_internal.h"

namespace meshpeek::gltf_input {

namespace {

// Vertices and faces an import may make beyond its input's bytes: a mesh's
// elements cost at least a few bytes each, so more than this means the model
// reuses data (instances, accessors read many times) out of proportion.
constexpr uint64_t kElementsBeyondInput = 4000000;

// The longest prefix of `text` of at most `limit` bytes that ends at a
// UTF-8 character boundary.
std::string CutAtCharacter(const std::string& text, size_t limit) {
  // Steps back from the limit while the first byte left out is a UTF-8 continuation byte
  // (10xxxxxx). With a limit of 1, the two bytes C3 A9 give an empty text rather than half a
  // character.
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Row r of the matrix gives file coordinate r. With a scale of 10 and the axes changed, the glTF
// point (1, 2, 3) becomes (10, -30, 20). Only the 3x3 part is scaled; there is no translation.
Matrix4 AxisChange(bool keepAxes, double scale) {
  Matrix4 m = meshpeek::IdentityMatrix();
  if (!keepAxes) {  // glTF (a, b, c) -> file (a, -c, b): the inverse of (x, y, z) -> (x, z, -y)
    m.M[1][1] = 0.0, m.M[1][2] = -1.0;
    m.M[2][1] = 1.0, m.M[2][2] = 0.0;
  }
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) m.M[r][k] *= scale;
  return m;
}

// Zero stands for a component type that is not read; ViewAccessor refuses the accessor on it,
// before the size is used in any offset.
size_t ComponentBytes(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Matrix types fall to 0, which matches no real component count, so ViewAccessor refuses them.
int ComponentsOfType(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
  }
}

// Every pointer of the scene and its details, once all records are made.
void LinkScene(ImportResult::Storage& s) {
  // The pointers set here go into the vectors' own memory, so no record may be added afterwards: a
  // vector that grows moves its elements. Vertices, Faces, SmoothingGroups and WholeObjects need
  // an entry for each object, the key vectors one for each track, and Maps one for each
  // WholeMaterial.
  meshpeek::Scene& scene = s.SceneRecord;
  // Links one kind of record in two ways, both in storage order: a chain through Next and an array
  // of pointers. Three records give 0 to 1 to 2 to null, an index of three pointers and a count of
  // 3. Clearing the index first lets the linking be repeated.
  auto link = [](auto& records, auto& index, auto*& first, uint16_t& count) {
    index.clear();
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].Next = i + 1 < records.size() ? &records[i + 1] : nullptr;
      index.push_back(&records[i]);
    }
    first = records.empty() ? nullptr : &records[0];
    count = uint16_t(records.size());
    return index.empty() ? nullptr : index.data();
  };
  scene.Objects = link(s.Objects, s.ObjectIndex, scene.FirstObject, scene.ObjectCount);
  scene.Materials = link(s.Materials, s.MaterialIndex, scene.FirstMaterial, scene.MaterialCount);
  scene.Cameras = link(s.Cameras, s.CameraIndex, scene.FirstCamera, scene.CameraCount);
  scene.Lights = link(s.Lights, s.LightIndex, scene.FirstLight, scene.LightCount);
  scene.Tracks = link(s.Tracks, s.TrackIndex, scene.FirstTrack, scene.TrackCount);
  for (size_t i = 0; i < s.Objects.size(); ++i) {
    // An empty vector's data() need not be null, so emptiness is tested to give consumers a plain
    // null.
    s.Objects[i].Vertices = s.Vertices[i].empty() ? nullptr : s.Vertices[i].data();
    s.Objects[i].Faces = s.Faces[i].empty() ? nullptr : s.Faces[i].data();
    s.WholeObjects[i].SmoothingGroups = s.SmoothingGroups[i].empty() ? nullptr : s.SmoothingGroups[i].data();
  }
  for (size_t i = 0; i < s.Tracks.size(); ++i) {
    s.Tracks[i].PositionKeys = &s.PositionKeys[i];
    s.Tracks[i].RotationKeys = &s.RotationKeys[i];
    s.Tracks[i].ScaleKeys = &s.ScaleKeys[i];
  }
  for (size_t i = 0; i < s.WholeMaterials.size(); ++i) {
    s.WholeMaterials[i].MapCount = uint32_t(s.Maps[i].size());
    s.WholeMaterials[i].Maps = s.Maps[i].empty() ? nullptr : s.Maps[i].data();
  }
  meshpeek::WholeScene& whole = s.Whole;
  whole.ObjectCount = uint32_t(s.WholeObjects.size());
  whole.Objects = s.WholeObjects.empty() ? nullptr : s.WholeObjects.data();
  whole.MaterialCount = uint32_t(s.WholeMaterials.size());
  whole.Materials = s.WholeMaterials.empty() ? nullptr : s.WholeMaterials.data();
  whole.CameraCount = uint32_t(s.WholeCameras.size());
  whole.Cameras = s.WholeCameras.empty() ? nullptr : s.WholeCameras.data();
  whole.LightCount = uint32_t(s.WholeLights.size());
  whole.Lights = s.WholeLights.empty() ? nullptr : s.WholeLights.data();
  whole.TrackCount = uint32_t(s.WholeTracks.size());
  whole.Tracks = s.WholeTracks.empty() ? nullptr : s.WholeTracks.data();
  whole.Keyframer.NodeCount = whole.TrackCount;
}

// What a load's accounting would roughly count: the records' own sizes.
uint32_t MemoryOf(const ImportResult::Storage& s) {
  // Each sizeof(void*) below stands for the record's slot in its pointer index. Smoothing groups,
  // texts and the Whole records are not counted.
  uint64_t total = sizeof(meshpeek::Scene);
  total += s.Objects.size() * (sizeof(meshpeek::MeshObject) + sizeof(void*));
  for (const auto& v : s.Vertices) total += v.size() * sizeof(meshpeek::Vertex);
  for (const auto& f : s.Faces) total += f.size() * sizeof(meshpeek::Face);
  total += s.Materials.size() * (sizeof(meshpeek::Material) + sizeof(void*));
  total += s.Cameras.size() * (sizeof(meshpeek::Camera) + sizeof(void*));
  total += s.Lights.size() * (sizeof(meshpeek::Light) + sizeof(void*));
  total += s.Tracks.size() * (sizeof(meshpeek::Track) + sizeof(void*) + sizeof(meshpeek::PositionKey) +
                              sizeof(meshpeek::RotationKey) + sizeof(meshpeek::ScaleKey));
  // The sum is kept in 64 bits and held at the largest 32-bit value, so a huge scene does not wrap
  // to a small number.
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// The details' settings of every import: what a file written by a
// modeller of the format's third release says.
void SetSettings(Context& c) {
  meshpeek::WholeScene& whole = c.Store.Whole;
  c.Store.Texts.emplace_back();  // the first text: the empty one, which every empty text shares
  whole.Settings.HasVersion = true;
  whole.Settings.Version = 3;
  whole.Settings.HasMeshVersion = true;
  whole.Settings.MeshVersion = 3;
  whole.Settings.HasMasterScale = true;
  whole.Settings.MasterScale = 1.0f;
  whole.Settings.BackgroundBitmap = KeepText(c, "");
  whole.Settings.DefaultView.CameraName = KeepText(c, "");
  whole.Keyframer.FileName = KeepText(c, "");
  if (!c.Store.Tracks.empty()) {  // a keyframer of 100 frames, all still
    whole.Keyframer.HasHeader = true;
    whole.Keyframer.Revision = 5;
    whole.Keyframer.AnimationLength = 100;
    whole.Keyframer.HasSegment = true;
    whole.Keyframer.SegmentStart = 0;
    whole.Keyframer.SegmentEnd = 100;
    c.Store.SceneRecord.StartFrame = 0;
    c.Store.SceneRecord.EndFrame = 100;
    c.Store.SceneRecord.FrameCount = 100;
  }
}

// Fills in the error only. The callers here follow it with EmptyDetails, which gives the details
// their text pointers.
ImportResult Failed(ImportError error, const std::string& message) {
  ImportResult result;
  result.Error = error;
  result.Message = message;
  return result;
}

// The empty details of a failed import still hold their texts.
void EmptyDetails(ImportResult& result) {
  // Replacing the whole Store drops any records already made. The one empty text lives in the new
  // Store, so the three pointers below stay good as long as the result does.
  result.Store = ImportResult::Storage{};
  result.Store.Texts.emplace_back("");
  const char* empty = result.Store.Texts.back().c_str();
  result.Store.Whole.Settings.BackgroundBitmap = empty;
  result.Store.Whole.Settings.DefaultView.CameraName = empty;
  result.Store.Whole.Keyframer.FileName = empty;
}

void RunImport(Context& c) {
  SetSettings(c);
  ImportMaterials(c);
  ImportNodes(c);
  ImportCamerasAndLights(c);
  // Has to follow the importing steps, because it takes the addresses of their records; what comes
  // after it only adds notes.
  FinishStore(c);
  if (!c.Model.animations.empty())
    c.Note("animations-dropped", "", std::to_string(c.Model.animations.size()) +
                                         " animations: left out (the keyframer holds the nodes' pose at frame 0)");
  if (!c.Model.skins.empty())
    c.Note("skins-dropped", "", std::to_string(c.Model.skins.size()) + " skins: the meshes are kept in their bind pose");
}

}  // namespace

// Folds ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters are left
// alone, so accented letters that differ in case stay different names.
std::string Lowered(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return text;
}

// Taken holds lowered names when the book ignores case, so whatever inserts into it must use the
// same form, as MakeName does.
bool NameTaken(const NameBook& book, const std::string& name) {
  return book.Taken.count(book.IgnoreCase ? Lowered(name) : name) != 0;
}

// Gives base plus the first free number plus ending. With a limit of 10 and no ending, "Cube"
// becomes "Cube1", and the ten-byte "Chairs-big" becomes "Chairs-bi1", cut to make room for the
// digit. The ending is not counted in the limit. The name is not entered in Taken; that is left to
// the caller.
std::string NumberedName(NameBook& book, const std::string& base, size_t limit, const std::string& ending) {
  // The last number used is remembered for each base and ending, so many equal names do not each
  // search again from 1. A new entry starts at 0, which makes the first number tried 1.
  uint64_t& next = book.NextNumber[book.IgnoreCase ? Lowered(base + ending) : base + ending];
  for (uint64_t k = next + 1;; ++k) {
    std::string suffix = std::to_string(k);
    std::string name = CutAtCharacter(base, limit > suffix.size() ? limit - suffix.size() : 0) + suffix + ending;
    if (!NameTaken(book, name)) {
      next = k;
      return name;
    }
  }
}

// Charges count elements against the budget and returns whether they fit; on false the caller has
// to leave them out. A refused request costs nothing, so a smaller one later may still fit. The
// note is given for the first refusal only, or a model with many instances would flood the list.
bool Context::Spend(uint64_t count, const std::string& name) {
  if (ElementsUsed + count <= ElementBudget) {
    ElementsUsed += count;
    return true;
  }
  if (!BudgetTold) {
    Note("budget-spent", name, "the model's meshes and instances would make more vertices and faces than its size "
                               "warrants: this one and any later ones beyond the budget are left out");
    BudgetTold = true;
  }
  return false;
}

std::string MakeName(Context& c, NameBook& book, const std::string& wanted, const std::string& fallback,
                     const char* what) {
  // The order matters: control characters are replaced first, then the name is cut, and only the
  // cut form is checked, since two long names may become equal by the cut.
  std::string clean = wanted.empty() ? fallback : wanted;
  for (char& ch : clean)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '_';
  std::string name = CutAtCharacter(clean, book.Limit);
  // Replacing characters keeps the length, so a shorter name can only come from the cut.
  if (name.size() < clean.size())
    c.Note("name-cut", wanted, std::string(what) + " name cut to " + std::to_string(book.Limit) + " bytes: \"" + name + "\"");
  if (NameTaken(book, name)) {
    name = NumberedName(book, name, book.Limit, "");
    c.Note("name-renamed", wanted, std::string(what) + " name taken: renamed \"" + name + "\"");
  }
  // The final name is entered here, in the book's own case form, so the next call sees it as
  // taken.
  book.Taken.insert(book.IgnoreCase ? Lowered(name) : name);
  return name;
}

// The pointer returned goes into the Store and is valid as long as that text stays there. Once the
// first text is an empty one, empty texts add nothing and all get that same pointer.
const char* KeepText(Context& c, const std::string& text) {
  if (text.empty() && !c.Store.Texts.empty() && c.Store.Texts.front().empty()) return c.Store.Texts.front().c_str();
  c.Store.Texts.push_back(text);
  return c.Store.Texts.back().c_str();
}

// The field must have capacity + 1 bytes: all are cleared and at most capacity are copied, so the
// text always ends in a zero. A longer name is cut at a byte, not at a character, so it should
// already have been cut by MakeName.
void StoreName(char* field, size_t capacity, const std::string& name) {
  std::memset(field, 0, capacity + 1);
  std::memcpy(field, name.data(), name.size() < capacity ? name.size() : capacity);
}

// Checks the whole chain from accessor to buffer view to buffer once, so that ReadComponent and
// ReadIndex can read without checks of their own. A null types accepts any known component type.
// On failure why names the reason and view is left untouched.
bool ViewAccessor(const tinygltf::Model& model, int index, int components, const std::vector<int>* types,
                  AccessorView& view, std::string& why) {
  if (index < 0 || size_t(index) >= model.accessors.size()) return why = "no such accessor", false;
  const tinygltf::Accessor& a = model.accessors[size_t(index)];
  if (a.sparse.isSparse) return why = "a sparse accessor (not read)", false;
  if (ComponentsOfType(a.type) != components) return why = "an accessor of another type", false;
  size_t componentBytes = ComponentBytes(a.componentType);
  if (componentBytes == 0) return why = "an accessor of an unknown component type", false;
  if (types != nullptr) {
    bool found = false;
    for (int t : *types) found = found || t == a.componentType;
    if (!found) return why = "an accessor of another component type", false;
  }
  if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size())
    return why = "an accessor without a buffer view", false;
  const tinygltf::BufferView& bv = model.bufferViews[size_t(a.bufferView)];
  if (bv.buffer < 0 || size_t(bv.buffer) >= model.buffers.size()) return why = "a buffer view without a buffer", false;
  const std::vector<unsigned char>& data = model.buffers[size_t(bv.buffer)].data;
  // Comparing with what is left after the offset avoids adding offset and length, a sum that could
  // wrap and seem to fit.
  if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset)
    return why = "a buffer view beyond its buffer", false;
  size_t elementBytes = componentBytes * size_t(components);
  // A stride of 0 means the elements are packed, each starting where the last one ends.
  size_t stride = bv.byteStride != 0 ? bv.byteStride : elementBytes;
  // glTF allows strides up to 252 bytes. A stride below the element size would make elements
  // overlap.
  if (stride < elementBytes || stride > 252) return why = "a buffer view's stride shorter than an element", false;
  if (a.count > 0) {
    if (a.byteOffset > bv.byteLength || elementBytes > bv.byteLength - a.byteOffset)
      return why = "an accessor beyond its buffer view", false;
    // The last element needs only its own bytes, not a full stride. For 36 bytes of three-float
    // elements (12 bytes each), a stride of 12 leaves room 24 and allows 3 elements; a stride of
    // 16 allows 2.
    size_t room = bv.byteLength - a.byteOffset - elementBytes;  // for the elements after the first
    if ((a.count - 1) > room / stride) return why = "an accessor beyond its buffer view", false;
  }
  // Base points into the model's buffer, so the view is good only while the model lives and its
  // buffers are unchanged. A Count of 0 is accepted, so callers must look at it before reading
  // element 0.
  view.Base = data.data() + bv.byteOffset + a.byteOffset;
  view.Count = a.count;
  view.Stride = stride;
  view.ComponentType = a.componentType;
  view.Components = components;
  view.Normalized = a.normalized;
  return true;
}

// Needs a view filled by ViewAccessor, an element below Count and a component below Components;
// none of these is checked here. Values are copied out with memcpy because their address may not
// be aligned for the type.
double ReadComponent(const AccessorView& view, size_t element, int component) {
  const uint8_t* p = view.Base + element * view.Stride + size_t(component) * ComponentBytes(view.ComponentType);
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return view.Normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      double v = static_cast<int8_t>(p[0]);
      // Signed types have one more negative value than positive: -128 / 127 is about -1.008 and is
      // held at -1. The 16-bit case below does the same for -32768.
      return view.Normalized ? std::fmax(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return view.Normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return view.Normalized ? std::fmax(v / 32767.0, -1.0) : v;
    }
    // Normalized is not applied to 32-bit integers; they come back as their plain value.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0.0;
  }
}

// Any type but the two smaller unsigned ones is read as four bytes. The caller must therefore have
// limited the view to unsigned component types through ViewAccessor's types, or a narrower signed
// type would be read past its element.
uint32_t ReadIndex(const AccessorView& view, size_t element) {
  const uint8_t* p = view.Base + element * view.Stride;
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

double SrgbFromLinear(double v) {
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0 and never
  // reaches pow.
  if (!(v > 0.0)) return 0.0;
  if (v >= 1.0) return 1.0;
  // The sRGB curve: a straight line near black, a power above it. For example, 0.5 gives about
  // 0.735.
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The same axis change as AxisChange but without the scale, so a direction keeps its length.
// glTF's up, (0, 1, 0), becomes (0, 0, 1) unless the axes are kept.
Vec3d FileDirection(const Context& c, const Vec3d& g) {
  return c.Options.KeepAxes ? g : Vec3d{g.X, -g.Z, g.Y};
}

void FinishStore(Context& c) {
  LinkScene(c.Store);
  c.Store.SceneRecord.MemoryUsed = MemoryOf(c.Store);
}

ImportResult ImportGltf(const uint8_t* bytes, size_t size, const ImportOptions& options) {
  // The range test is negated so that a NaN scale is refused as well.
  if (!(options.Scale >= kSmallestScale && options.Scale <= kLargestScale)) {
    ImportResult result = Failed(ImportError::kBadOptions, "the scale is out of its range (1e-6 to 1e6)");
    EmptyDetails(result);
    return result;
  }
  ImportResult result;
  try {
    tinygltf::Model model;
    std::string warnings;
    result.Error = ParseGltf(bytes, size, options, model, result.Message, warnings);
    if (result.Error != ImportError::kNone) {
      // Error and Message from the parse stay in the result; only the Store is replaced.
      EmptyDetails(result);
      return result;
    }
    Context c(model, options, result);
    c.FileFromGltf = AxisChange(options.KeepAxes, options.Scale);
    // The scale is above zero at this point, so the matrix has an inverse.
    meshpeek::InvertAffine(c.FileFromGltf, c.GltfFromFile);
    // The budget grows with the input: a model of 1,000,000 bytes may make 5,000,000 vertices and
    // faces together.
    c.ElementBudget = kElementsBeyondInput + uint64_t(size);
    if (!warnings.empty()) {
      // Only the first line of the warnings is kept, at most 200 bytes of it, because a note's
      // text is one line.
      std::string line = warnings.substr(0, warnings.find('\n'));
      c.Note("gltf-warning", "", "tinygltf: " + line.substr(0, 200));
    }
    RunImport(c);
  } catch (const std::bad_alloc&) {
    // Replaces the whole result, so notes, textures and records from the unfinished import do not
    // survive beside the error.
    result = Failed(ImportError::kOutOfMemory, "out of memory");
    EmptyDetails(result);
  }
  return result;
}

ImportResult ImportGltfFile(const std::string& path, ImportOptions options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ImportResult result = Failed(ImportError::kCannotRead, path + ": cannot be opened");
    EmptyDetails(result);
    return result;
  }
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. For an empty file data() may be null, which ParseGltf takes as empty input.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    ImportResult result = Failed(ImportError::kCannotRead, path + ": cannot be read");
    EmptyDetails(result);
    return result;
  }
  if (options.ModelFolder.empty()) {
    size_t slash = path.find_last_of('/');
    // "cars/a.gltf" gives "cars" and "a.gltf" gives the current folder. "/a.gltf" gives the root,
    // which ParseGltf does not accept as a model's folder, so no external file is read for it.
    options.ModelFolder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  }
  return ImportGltf(bytes.data(), bytes.size(), options);
}

std::string NotesText(const std::vector<ImportNote>& notes) {
  std::string text;
  // The space goes in only together with a name, so a note without one reads "gltf-warning: ..."
  // with no gap before the colon.
  for (const ImportNote& n : notes) text += n.Kind + (n.Name.empty() ? "" : " " + n.Name) + ": " + n.Text + "\n";
  return text;
}

}  // namespace meshpeek::gltf_input
