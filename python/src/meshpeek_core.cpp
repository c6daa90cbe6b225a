// meshpeek._core: the load API for Python.
//
// A load runs with the GIL released (several Python threads load at once).
// Its result is owned by one `Loaded`, shared by the Scene object and kept
// alive by every record wrapper and NumPy view made from it: the views point
// into the scene's own arrays (a Vertex is 5 floats, a Face 46 bytes, ...),
// so reading them copies nothing. The few arrays whose layout the scene does
// not have (positions in the file's axis order, faces' flag bits, material
// positions with -1 for none, normals) are made once per record, on first
// use. Every array handed out is read-only: the scene stays as it was loaded.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meshpeek/load_api.h"
#include "meshpeek/geometry.h"
#include "geometry_json.h"
#include "json_out.h"
#include "meshpeek/meshpeek.h"
#include "scene_json.h"
#ifdef MESHPEEK_WITH_GLTF
#include "convert.h"
#endif
#include "meshpeek/details.h"
#include "meshpeek/save3ds.h"

namespace py = pybind11;

namespace {

// What one load handed out, and what was computed from it since.
struct Loaded {
  // Filled once, by LoadPath or LoadBuffer, before any Python object refers to this struct; from
  // then on this code only reads it. Its Scene pointer can be null after a failed load and its
  // Whole pointer can be null too, so code that needs either one tests it or calls RequireScene
  // first.
  meshpeek::LoadResult Result;
  // Only LoadPath sets this; a load from a buffer leaves it 0.
  int SystemErrno = 0;  // why a file could not be opened or read (codes 2, 3); 0 otherwise
  std::optional<meshpeek::SceneGeometry> Geometry;  // prepared on first use (under the GIL)
};

// Dereferences Result.Scene untested, so callers run RequireScene first. The preparation takes no
// frame: one result serves each later call, whatever frame that call asks for. The returned
// reference holds as long as `loaded`, because the optional is filled once and not reset.
const meshpeek::SceneGeometry& GeometryOf(Loaded& loaded) {
  if (!loaded.Geometry) loaded.Geometry = meshpeek::PrepareSceneGeometry(*loaded.Result.Scene, loaded.Result.Whole);
  return *loaded.Geometry;
}

// ---------------------------------------------------------------------------
// Small conversions

// Names hold any bytes; Latin-1 maps each byte to one code point, so nothing
// is lost (name.encode("latin-1") gives the bytes back) and the text equals
// what meshpeek-json's document holds.
py::str NameText(const char* field, size_t capacity) {
  // The field need not hold a terminator: strnlen stops at the first NUL or at `capacity`,
  // whichever comes first. "Box" in a 33-byte field gives 3, and a name filling all 33 bytes gives
  // 33 without reading past the field.
  size_t length = strnlen(field, capacity);
  PyObject* text = PyUnicode_DecodeLatin1(field, Py_ssize_t(length), nullptr);
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// The length comes from the string object, so a NUL inside it is kept, unlike in the field
// overload above. The decoder returns a new reference, which reinterpret_steal takes over;
// borrowing it would leak one string per call.
py::str NameText(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeLatin1(bytes.data(), Py_ssize_t(bytes.size()), nullptr);
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Types made once at import and kept by the module's dictionary.
struct ModuleTypes {
  // Handles hold no reference of their own. Each is read back from a module attribute after that
  // attribute was stored, and it is the attribute that keeps the object alive.
  py::handle Vector3;  // namedtuple x y z
  py::handle Warning;  // namedtuple text offset chunk_path
  py::handle Float32, UInt16, UInt32, Name;
  py::handle VertexDtype, FaceDtype, SplineDtype;
  py::handle PositionKeyDtype, RotationKeyDtype, ScaleKeyDtype, MorphKeyDtype, FovKeyDtype, RollKeyDtype;
};
// Being plain handles, these run no reference count change when static objects are torn down,
// which can happen after the interpreter has gone. They are null until the module's init has run,
// which is why the helpers below read them at each call.
ModuleTypes types;  // set once in the module's init, read-only after

// Plain element types, made once like the others.
py::handle F4() { return types.Float32; }
py::handle U2() { return types.UInt16; }
py::handle U4() { return types.UInt32; }
py::handle S33() { return types.Name; }

// Components go out in the struct's own order; nothing is swapped here, unlike in FilePositions.
py::object MakeVector(const meshpeek::Vector3& v) { return types.Vector3(v.X, v.Y, v.Z); }

// Clears the WRITEABLE flag in the array object itself and leaves the data alone. It has to come
// after an array is filled, since mutable_data() throws on an array without that flag.
void MakeReadOnly(py::array& array) {
  py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

// A read-only view of loader memory at `data`, kept alive through `owner`.
// An empty array (no memory behind it) when `data` is null or a dimension is 0.
py::array View(py::handle dtype, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
               const void* data, py::handle owner) {
  // A single zero in `shape` is enough: {0, 3} is empty although its second dimension is not. The
  // empty array keeps the dtype and shape asked for, so callers can index columns or fields
  // without a special case.
  bool empty = data == nullptr;
  for (py::ssize_t n : shape) empty = empty || n == 0;
  // Borrowing adds a reference for this object to give back. Stealing would use up the one the
  // module attribute holds and free the dtype after some calls.
  auto type = py::reinterpret_borrow<py::dtype>(dtype);
  // Passing `owner` as the base makes pybind11 wrap the memory; without a base it would copy the
  // data. NumPy then holds a reference to the owner for as long as the array lives. pybind11 marks
  // such an array writeable, so MakeReadOnly has to follow.
  py::array array = empty ? py::array(type, shape) : py::array(type, shape, strides, data, owner);
  MakeReadOnly(array);
  return array;
}

template <typename T>
py::array NewArray(std::vector<py::ssize_t> shape) {
  return py::array_t<T>(shape);
}

// Builds a NumPy record type from explicit offsets and a total size instead of letting NumPy lay
// the fields out. The dtype therefore matches the C++ struct even where members leave gaps, and
// records step by `itemsize`: 20 bytes for a Vertex of 5 floats.
py::dtype Structured(std::initializer_list<std::pair<const char*, std::pair<py::object, size_t>>> fields,
                     size_t itemsize) {
  py::list names, formats, offsets;
  for (const auto& field : fields) {
    names.append(field.first);
    formats.append(field.second.first);
    offsets.append(field.second.second);
  }
  return py::dtype(names, formats, offsets, py::ssize_t(itemsize));
}

// Returned as py::object so that plain formats and the nested dtypes (`name`, `spline`) fit the
// same field list.
py::object Fmt(const char* format) { return py::dtype(format); }

// The compiler supplies the offset, so a member moved within its struct is followed automatically.
// The format is written by hand and nothing compares it with the member's type: change a member's
// type and its format must change too.
#define MESHPEEK_FIELD(name, format, Record, member) \
  { name, { format, offsetof(Record, member) } }

// Order matters twice here. `name` and `spline` come before the records that nest them, and each
// dtype is stored on the module before its handle is read back, because the local objects give up
// their references when this function returns.
void MakeDtypes(py::module_& m) {
  using namespace meshpeek;
  py::dtype vertex = Structured({MESHPEEK_FIELD("x", Fmt("<f4"), Vertex, X), MESHPEEK_FIELD("y", Fmt("<f4"), Vertex, Y),
                                 MESHPEEK_FIELD("z", Fmt("<f4"), Vertex, Z), MESHPEEK_FIELD("u", Fmt("<f4"), Vertex, U),
                                 MESHPEEK_FIELD("v", Fmt("<f4"), Vertex, V)},
                                sizeof(Vertex));
  // NumPy strips only trailing NULs when it reads an S33 value. Bytes after an earlier NUL would
  // therefore show up here, while NameText stops at the first NUL.
  py::object name = Fmt("S33");
  // The 33 in the format string cannot follow the structs by itself; this stops the build if
  // either name field changes size.
  static_assert(sizeof(Face::MaterialName) == 33 && sizeof(MorphKey::ObjectName) == 33, "names are 33 bytes");
  // "?" is NumPy's one-byte bool. The fields add up to 3 × 2 bytes of indices, 5 flags, 33 name
  // bytes and 2 for the material index, 46 in all, which is the size of a Face, so no gaps lie
  // between them.
  py::dtype face = Structured(
      {MESHPEEK_FIELD("a", Fmt("<u2"), Face, A), MESHPEEK_FIELD("b", Fmt("<u2"), Face, B),
       MESHPEEK_FIELD("c", Fmt("<u2"), Face, C), MESHPEEK_FIELD("edge_ab", Fmt("?"), Face, EdgeAB),
       MESHPEEK_FIELD("edge_bc", Fmt("?"), Face, EdgeBC), MESHPEEK_FIELD("edge_ca", Fmt("?"), Face, EdgeCA),
       MESHPEEK_FIELD("wrap_u", Fmt("?"), Face, WrapU), MESHPEEK_FIELD("wrap_v", Fmt("?"), Face, WrapV),
       MESHPEEK_FIELD("material_name", name, Face, MaterialName),
       MESHPEEK_FIELD("material_index", Fmt("<u2"), Face, MaterialIndex)},
      sizeof(Face));
  // A dtype of its own, nested in each key dtype below, so Python reads keys["spline"]["tension"]
  // as one strided column across all keys.
  py::dtype spline = Structured(
      {MESHPEEK_FIELD("flags", Fmt("<u2"), SplineParams, Flags),
       MESHPEEK_FIELD("tension", Fmt("<f4"), SplineParams, Tension),
       MESHPEEK_FIELD("continuity", Fmt("<f4"), SplineParams, Continuity),
       MESHPEEK_FIELD("bias", Fmt("<f4"), SplineParams, Bias),
       MESHPEEK_FIELD("ease_to", Fmt("<f4"), SplineParams, EaseTo),
       MESHPEEK_FIELD("ease_from", Fmt("<f4"), SplineParams, EaseFrom)},
      sizeof(SplineParams));
  py::dtype position = Structured(
      {MESHPEEK_FIELD("frame", Fmt("<u2"), PositionKey, Frame), MESHPEEK_FIELD("x", Fmt("<f4"), PositionKey, X),
       MESHPEEK_FIELD("y", Fmt("<f4"), PositionKey, Y), MESHPEEK_FIELD("z", Fmt("<f4"), PositionKey, Z),
       MESHPEEK_FIELD("spline", spline, PositionKey, Spline)},
      sizeof(PositionKey));
  py::dtype rotation = Structured(
      {MESHPEEK_FIELD("frame", Fmt("<u2"), RotationKey, Frame), MESHPEEK_FIELD("angle", Fmt("<f4"), RotationKey, Angle),
       MESHPEEK_FIELD("axis_x", Fmt("<f4"), RotationKey, AxisX),
       MESHPEEK_FIELD("axis_y", Fmt("<f4"), RotationKey, AxisY),
       MESHPEEK_FIELD("axis_z", Fmt("<f4"), RotationKey, AxisZ),
       MESHPEEK_FIELD("spline", spline, RotationKey, Spline)},
      sizeof(RotationKey));
  py::dtype scale = Structured(
      {MESHPEEK_FIELD("frame", Fmt("<u2"), ScaleKey, Frame), MESHPEEK_FIELD("x", Fmt("<f4"), ScaleKey, X),
       MESHPEEK_FIELD("y", Fmt("<f4"), ScaleKey, Y), MESHPEEK_FIELD("z", Fmt("<f4"), ScaleKey, Z),
       MESHPEEK_FIELD("spline", spline, ScaleKey, Spline)},
      sizeof(ScaleKey));
  py::dtype morph = Structured({MESHPEEK_FIELD("frame", Fmt("<u2"), MorphKey, Frame),
                                MESHPEEK_FIELD("object_name", name, MorphKey, ObjectName),
                                MESHPEEK_FIELD("spline", spline, MorphKey, Spline)},
                               sizeof(MorphKey));
  py::dtype fov = Structured({MESHPEEK_FIELD("frame", Fmt("<u2"), FovKey, Frame),
                              MESHPEEK_FIELD("fov", Fmt("<f4"), FovKey, Fov),
                              MESHPEEK_FIELD("spline", spline, FovKey, Spline)},
                             sizeof(FovKey));
  py::dtype roll = Structured({MESHPEEK_FIELD("frame", Fmt("<u2"), RollKey, Frame),
                               MESHPEEK_FIELD("roll", Fmt("<f4"), RollKey, Roll),
                               MESHPEEK_FIELD("spline", spline, RollKey, Spline)},
                              sizeof(RollKey));
  // The assignment gives the module its reference; the temporary dtype drops its own at the end of
  // the statement. Reading the handle from the temporary instead would leave it pointing at an
  // object nobody has to keep.
  m.attr("_FLOAT32") = py::dtype("<f4");
  m.attr("_UINT16") = py::dtype("<u2");
  m.attr("_UINT32") = py::dtype("<u4");
  m.attr("_NAME") = name;
  types.Float32 = m.attr("_FLOAT32");
  types.UInt16 = m.attr("_UINT16");
  types.UInt32 = m.attr("_UINT32");
  types.Name = m.attr("_NAME");
  m.attr("VERTEX_DTYPE") = vertex;
  m.attr("FACE_DTYPE") = face;
  m.attr("SPLINE_DTYPE") = spline;
  m.attr("POSITION_KEY_DTYPE") = position;
  m.attr("ROTATION_KEY_DTYPE") = rotation;
  m.attr("SCALE_KEY_DTYPE") = scale;
  m.attr("MORPH_KEY_DTYPE") = morph;
  m.attr("FOV_KEY_DTYPE") = fov;
  m.attr("ROLL_KEY_DTYPE") = roll;
  types.VertexDtype = m.attr("VERTEX_DTYPE");
  types.FaceDtype = m.attr("FACE_DTYPE");
  types.SplineDtype = m.attr("SPLINE_DTYPE");
  types.PositionKeyDtype = m.attr("POSITION_KEY_DTYPE");
  types.RotationKeyDtype = m.attr("ROTATION_KEY_DTYPE");
  types.ScaleKeyDtype = m.attr("SCALE_KEY_DTYPE");
  types.MorphKeyDtype = m.attr("MORPH_KEY_DTYPE");
  types.FovKeyDtype = m.attr("FOV_KEY_DTYPE");
  types.RollKeyDtype = m.attr("ROLL_KEY_DTYPE");
}

// ---------------------------------------------------------------------------
// Records

// The memory of one load as a Python object: the base of every NumPy view,
// held by the scene and by each record (which refer to nothing else, so no
// reference cycle keeps a scene alive).
struct PyMemory {
  // An array whose base is this object holds the load by itself, so it stays readable after the
  // Scene and the record it came from are gone. The load is freed when the last shared_ptr to it
  // goes.
  std::shared_ptr<Loaded> Load;
};

// The Python Scene: the shared load and the record wrappers, made once.
struct PyScene {
  std::shared_ptr<Loaded> Load;
  py::object Memory;  // PyMemory
  // A null object, not None, means "not made yet"; RecordTuple tests for that and fills the slot.
  py::object Objects, Materials, Cameras, Lights, Tracks;  // tuples, made on first use

  // Dereferences without a test: only for use after RequireScene or an equivalent null check.
  const meshpeek::Scene& Scene() const { return *Load->Result.Scene; }
  const meshpeek::WholeScene* Whole() const { return Load->Result.Whole; }
};

// A record of the scene: the load's memory (the base of every view made
// from the record) and its position.
template <typename Record>
struct RecordRef {
  // Keeps `Item` valid from the C++ side. `Owner` refers to the same load but has to be a Python
  // object, since NumPy accepts nothing else as an array's base.
  std::shared_ptr<Loaded> Load;
  py::object Owner;  // PyMemory
  // Points into the scene's memory and is not owned by the wrapper.
  const Record* Item;
  // The position in the scene's list of this kind, from 0. For meshes it also selects the details
  // record in DetailsOf, so it must stay the value MakeRecords gave it.
  uint32_t Index;
};

struct PyMesh : RecordRef<meshpeek::MeshObject> {
  // Null until Cached fills them. They live on the wrapper, and the scene keeps its tuple of
  // wrappers, so reading scene.objects[0].positions twice gives the same array object.
  py::object Positions, FaceFlags, FaceMaterial, Normals;  // the copies, made once
};
using PyMaterial = RecordRef<meshpeek::Material>;
using PyCamera = RecordRef<meshpeek::Camera>;
using PyLight = RecordRef<meshpeek::Light>;
using PyTrack = RecordRef<meshpeek::Track>;

// Makes one Python wrapper for each entry of the scene's pointer array. All share the scene's one
// Memory object, so the arrays made from different records have the same owner. With a count of 0,
// `index` is not read and the tuple is empty.
template <typename Wrapper, typename Record>
py::tuple MakeRecords(const PyScene& scene, Record* const* index, uint32_t count) {
  py::tuple records(count);
  for (uint32_t i = 0; i < count; ++i) {
    Wrapper wrapper;
    wrapper.Load = scene.Load;
    wrapper.Owner = scene.Memory;
    wrapper.Item = index[i];
    wrapper.Index = i;
    // The cast moves the wrapper into a new Python object, which works only for a Wrapper type
    // already registered by the bind functions below.
    records[i] = py::cast(std::move(wrapper));
  }
  return records;
}

// The reference leads into the Python object itself, so what RecordTuple stores through it stays
// with that Scene.
PyScene& SceneOf(py::object& self) { return self.cast<PyScene&>(); }

// The details are picked by the mesh's position, not by its name, so two meshes with the same name
// do not get mixed up.
const meshpeek::WholeMeshObject& DetailsOf(const PyMesh& mesh) {
  return meshpeek::ObjectDetails(mesh.Load->Result.Whole, mesh.Index);
}

// Positions in the file's order x, y, z: the scene keeps (x, z, y), which no
// single stride can reorder, so this is one copy.
py::array FilePositions(const meshpeek::MeshObject& mesh) {
  py::array_t<float> positions({py::ssize_t(mesh.VertexCount), py::ssize_t(3)});
  float* out = positions.mutable_data();
  // A vertex stored as X=1, Y=3, Z=2 comes out as 1, 2, 3. Vertex i fills out[3i] to out[3i+2], so
  // vertex 2 goes to elements 6 to 8. A mesh without vertices gives an array of shape (0, 3).
  for (uint32_t i = 0; i < mesh.VertexCount; ++i) {
    const meshpeek::Vertex& v = mesh.Vertices[i];
    out[3 * i] = v.X;
    out[3 * i + 1] = v.Z;
    out[3 * i + 2] = v.Y;
  }
  return positions;
}

// The flag bits the scene keeps per face, as the file's flag word has them:
// 0x1 edge CA, 0x2 edge BC, 0x4 edge AB, 0x8 wrap U, 0x10 wrap V.
py::array FaceFlagBits(const meshpeek::MeshObject& mesh) {
  py::array_t<uint8_t> flags(py::ssize_t(mesh.FaceCount));
  uint8_t* out = flags.mutable_data();
  for (uint32_t i = 0; i < mesh.FaceCount; ++i) {
    const meshpeek::Face& f = mesh.Faces[i];
    // A face with edge AB visible and wrap U set gives 0x4 | 0x8 = 0xC. All five bits together
    // make 0x1F, so a byte holds every combination. Edge CA has the lowest bit, the reverse of the
    // field order in FACE_DTYPE.
    out[i] = uint8_t((f.EdgeCA ? 0x1 : 0) | (f.EdgeBC ? 0x2 : 0) | (f.EdgeAB ? 0x4 : 0) | (f.WrapU ? 0x8 : 0) |
                     (f.WrapV ? 0x10 : 0));
  }
  return flags;
}

// Each face's material position, -1 where no material carries the face's
// MaterialName (the scene's MaterialIndex is 0 then, like for position 0).
py::array FaceMaterials(const meshpeek::Scene& scene, const meshpeek::MeshObject& mesh) {
  py::array_t<int32_t> materials(py::ssize_t(mesh.FaceCount));
  int32_t* out = materials.mutable_data();
  for (uint32_t i = 0; i < mesh.FaceCount; ++i) {
    const meshpeek::Face& f = mesh.Faces[i];
    // The index alone cannot tell "first material" from "no material", so the names decide. With
    // material 0 named "Steel", a face with index 0 and name "Steel" gives 0, while index 0 and
    // name "Wood" gives -1. The range test has to come before the name comparison, which reads
    // Materials at that index. The comparison stops at a NUL or after the 33 bytes of the face's
    // field.
    bool linked = scene.MaterialCount > 0 && f.MaterialIndex < scene.MaterialCount &&
                  std::strncmp(scene.Materials[f.MaterialIndex]->Name, f.MaterialName, sizeof f.MaterialName) == 0;
    out[i] = linked ? int32_t(f.MaterialIndex) : -1;
  }
  return materials;
}

// Normals per face corner (faces × 3 corners × xyz, file's axes).
py::array CornerNormalArray(const PyMesh& mesh) {
  const meshpeek::WholeMeshObject& details = DetailsOf(mesh);
  meshpeek::CornerNormals normals = meshpeek::MeshCornerNormals(*mesh.Item, details.SmoothingGroups, details.SmoothingGroupCount);
  // The shape follows the vector that was returned, three normals to a face, rather than
  // Item->FaceCount, so the loop below and the array agree on the size.
  size_t faces = normals.Normals.size() / 3;
  py::array_t<double> out({py::ssize_t(faces), py::ssize_t(3), py::ssize_t(3)});
  double* data = out.mutable_data();
  for (size_t i = 0; i < normals.Normals.size(); ++i) {
    // Normal i belongs to face i / 3, corner i % 3. Face 1, corner 2 is i = 5 and fills elements
    // 15 to 17, which NumPy shows as [1][2][0..2].
    data[3 * i] = normals.Normals[i].X;
    data[3 * i + 1] = normals.Normals[i].Y;
    data[3 * i + 2] = normals.Normals[i].Z;
  }
  return out;
}

// Runs `make` only while the slot is null and returns the same array afterwards. If `make` throws,
// the slot stays null and the next access tries again. The array becomes read-only before it is
// stored, so no caller sees it writeable.
py::object Cached(py::object& slot, const std::function<py::array()>& make) {
  if (!slot) {
    py::array array = make();
    MakeReadOnly(array);
    slot = std::move(array);
  }
  return slot;
}

py::array MatrixArray(const meshpeek::Matrix4& m) {
  py::array_t<double> out({py::ssize_t(4), py::ssize_t(4)});
  // Needs M to be 16 doubles in a row, 128 bytes, to fill the 4 × 4 array exactly. The result is a
  // fresh copy for each call, so what the caller does with it does not reach the scene.
  std::memcpy(out.mutable_data(), m.M, sizeof m.M);
  return out;
}

double FrameOr(const PyScene& scene, std::optional<double> frame) {
  return frame ? *frame : double(scene.Scene().StartFrame);
}

// The dtype comes in separately from the Key type and nothing here compares them, so the caller
// has to pair them: the stride is taken from Key, the field offsets from the dtype. A null pointer
// or a count of 0 gives an empty array of the right dtype.
template <typename Key>
py::array KeyView(py::handle dtype, const Key* keys, uint16_t count, py::handle owner) {
  return View(dtype, {py::ssize_t(count)}, {py::ssize_t(sizeof(Key))}, keys, owner);
}

// ---------------------------------------------------------------------------
// Loading

struct PythonLog {
  // Not owned here: LoadArguments::LogCallback holds the reference and has to outlive the load.
  py::handle Callable;
  std::optional<py::error_already_set> Error;  // raised again once the load is over
};

// The log's blocks to a Python callable (bytes); the GIL is taken for each
// block. A callable that returns False, or raises, gets no more of the log.
bool LogToPython(void* context, const char* bytes, size_t length) {
  auto& log = *static_cast<PythonLog*>(context);
  // The load runs on a thread that has released the GIL, and making the bytes object and calling
  // Python both need it. It is declared before the try block so that `answer` is destroyed, and an
  // error stored, while the GIL is still held.
  py::gil_scoped_acquire gil;
  try {
    py::object answer = log.Callable(py::bytes(bytes, length));
    // Only the object False itself stops the log. A callable that returns None, as one without a
    // return statement does, or 0 goes on receiving blocks.
    return !answer.is(py::bool_(false));
  } catch (py::error_already_set& error) {
    // Kept rather than thrown from here, because the caller of this function is the loader, not
    // Python. MakeScene raises it once LoadFile or LoadMemory has returned.
    log.Error = std::move(error);
  } catch (...) {
    log.Error.reset();
  }
  return false;
}

struct LoadArguments {
  // Owns the characters that LoadOptions::LogPath points to, so this struct has to stay alive and
  // unchanged until the load returns.
  std::optional<std::string> LogPath;
  py::object LogCallback;
  uint64_t MemoryLimit = 0;
  bool Whole = true;
};

// The options returned here borrow from both parameters: LogPath points into `arguments`, and the
// callback's context is the address of `log`. Neither may move or go away before the load ends.
// With no log path or no callback, the matching fields stay as `options{}` left them.
meshpeek::LoadOptions OptionsFor(const LoadArguments& arguments, PythonLog& log) {
  meshpeek::LoadOptions options{};
  if (arguments.LogPath) options.LogPath = arguments.LogPath->c_str();
  if (!arguments.LogCallback.is_none()) {
    log.Callable = arguments.LogCallback;
    options.LogCallback = LogToPython;
    options.LogCallbackContext = &log;
  }
  options.MemoryLimit = arguments.MemoryLimit;
  options.WholeScene = arguments.Whole;
  return options;
}

// Needs the GIL, which both callers hold again by now. An error from the log callable wins over
// the load's outcome: it is raised and the loaded scene is dropped. A failed load raises nothing
// here; its code travels in the Scene.
py::object MakeScene(std::shared_ptr<Loaded> loaded, PythonLog& log) {
  if (log.Error) throw std::move(*log.Error);
  PyScene scene;
  // Has to come before the next line, which moves `loaded` away; in the other order the Memory
  // object would hold a null pointer.
  scene.Memory = py::cast(PyMemory{loaded});
  scene.Load = std::move(loaded);
  return py::cast(std::move(scene));
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined counts as not a directory.
bool IsDirectory(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// A path with a NUL in it names another file than the one given (the
// system reads it to the NUL): refused, as Python's own open() does.
void RefuseEmbeddedNul(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
}

py::object LoadPath(const py::bytes& path, const LoadArguments& arguments) {
  // A copy of the bytes, so the load can read the name without touching a Python object while the
  // GIL is released.
  std::string name = path;
  RefuseEmbeddedNul(name);
  auto loaded = std::make_shared<Loaded>();
  PythonLog log;
  meshpeek::LoadOptions options = OptionsFor(arguments, log);
  {
    py::gil_scoped_release unlocked;
    // System calls set errno on failure but do not clear it on success. Without this, a value left
    // by earlier work on the thread could be taken for the reason of this load's failure.
    errno = 0;
    loaded->Result = meshpeek::LoadFile(name.c_str(), options);
    // The load stops at the system call that failed, so errno still says why.
    int why = errno;
    // `why` is already saved at this point because later calls, such as the stat in IsDirectory or
    // taking the GIL back, may change errno.
    uint32_t code = loaded->Result.Error;
    if (code == meshpeek::kErrorCannotOpen || code == meshpeek::kErrorCannotRead) {
      loaded->SystemErrno = why;
      // Covers a path that was refused with no system call failing: for a directory, `why` is 0
      // and the code is kErrorCannotOpen, so EISDIR is filled in as the reason. A real errno is
      // left as it is.
      if (why == 0 && code == meshpeek::kErrorCannotOpen && IsDirectory(name.c_str())) loaded->SystemErrno = EISDIR;
    }
  }
  return MakeScene(std::move(loaded), log);
}

// The caller's buffer is read in place: held (so it cannot be resized) for
// the load, never copied.
struct HeldBuffer {
  Py_buffer View{};
  explicit HeldBuffer(py::handle source) {
    // Asks for one contiguous block and not for write access, so bytes objects are accepted, while
    // a stepped view such as memoryview(b)[::2] raises BufferError. When this throws, the
    // destructor does not run, so a buffer that was never obtained is not released.
    if (PyObject_GetBuffer(source.ptr(), &View, PyBUF_C_CONTIGUOUS) != 0) throw py::error_already_set();
  }
  // Needs the GIL. LoadBuffer declares its HeldBuffer outside the unlocked block, so this runs
  // after the GIL has been taken back.
  ~HeldBuffer() { PyBuffer_Release(&View); }
  // A copy would release the same buffer twice.
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
};

py::object LoadBuffer(py::handle source, const LoadArguments& arguments) {
  HeldBuffer buffer(source);
  auto loaded = std::make_shared<Loaded>();
  PythonLog log;
  meshpeek::LoadOptions options = OptionsFor(arguments, log);
  {
    py::gil_scoped_release unlocked;
    // No Python object is touched here apart from what LogToPython does under its own GIL; the
    // address and length were taken by HeldBuffer beforehand.
    loaded->Result = meshpeek::LoadMemory(buffer.View.buf, size_t(buffer.View.len), options);
  }
  return MakeScene(std::move(loaded), log);
}

// Turns the Python arguments into plain C++ values while the GIL is held. The log path has to be
// bytes or None, since casting a str to py::bytes throws, and it is refused for an embedded NUL
// just like the path of the file itself.
LoadArguments ArgumentsFrom(py::object logPath, py::object logCallback, uint64_t memoryLimit, bool whole) {
  LoadArguments arguments;
  if (!logPath.is_none()) arguments.LogPath = std::string(logPath.cast<py::bytes>());
  if (arguments.LogPath) RefuseEmbeddedNul(*arguments.LogPath);
  arguments.LogCallback = std::move(logCallback);
  arguments.MemoryLimit = memoryLimit;
  arguments.Whole = whole;
  return arguments;
}

// meshpeek-json --full's document of this scene, by the tool's own writer.
std::string FullDocument(PyScene& scene, const std::string& source, std::optional<double> frame, bool normals) {
  const meshpeek::WholeScene none = {};
  const meshpeek::WholeScene* whole = scene.Whole() != nullptr ? scene.Whole() : &none;
  const meshpeek::Scene* loaded = scene.Load->Result.Scene;
  std::optional<meshpeek::json::GeometryJson> geometry;
  // Without a scene the document is still written, with the load's error code and no geometry. The
  // test also protects FrameOr, which reads StartFrame from the scene when no frame was given.
  if (loaded != nullptr)
    geometry = meshpeek::json::PrepareGeometryJson(*loaded, scene.Whole(), source.c_str(), FrameOr(scene, frame), normals);
  std::string text;
  meshpeek::json::JsonOut out{-1};
  // The writer's output is collected in `text`, which is returned only after Finish has reported
  // success; otherwise Python sees a RuntimeError.
  out.Text = &text;
  meshpeek::json::WriteSceneDocument(out, source, loaded, scene.Load->Result.Error, whole, geometry ? &*geometry : nullptr);
  if (!meshpeek::json::Finish(out)) throw std::runtime_error("the document could not be written");
  return text;
}

#ifdef MESHPEEK_WITH_GLTF
// The options of Scene.to_gltf, checked by the Python side (meshpeek/_gltf.py).
meshpeek::gltf::ConvertOptions GltfOptions(const py::dict& o) {
  // Reads Python objects throughout, so it has to run while the GIL is held. A missing key raises
  // KeyError, with "up" as the one exception: when it is absent, YUp is false. For "pose",
  // "normals" and "up", any string other than the one compared with simply gives false.
  meshpeek::gltf::ConvertOptions options;
  if (!o["model_path"].is_none()) options.ModelPath = std::string(o["model_path"].cast<py::bytes>());
  for (py::handle dir : o["textures"].cast<py::list>()) options.TextureDirs.push_back(std::string(dir.cast<py::bytes>()));
  options.Scale = o["scale"].cast<double>();
  options.ApplyMasterScale = o["master_scale"].cast<bool>();
  options.MeshPose = o["pose"].cast<std::string>() == "mesh";
  options.Fps = o["fps"].cast<double>();
  options.Aspect = o["aspect"].cast<double>();
  options.AllNormals = o["normals"].cast<std::string>() == "always";
  options.YUp = o.contains("up") && o["up"].cast<std::string>() == "y";
  options.Threads = o["threads"].cast<unsigned>();
  return options;
}

// meshpeek-gltf's conversion of this scene into `path`, in this process:
// the report's JSON text (as --report writes it), or an OSError when a file
// could not be written.
std::string SceneToGltf(PyScene& scene, const std::string& path, const py::dict& options) {
  meshpeek::gltf::ConvertOptions convert = GltfOptions(options);
  // Plain C++ strings declared outside the unlocked block, so the results outlast it and become
  // Python objects only once the GIL is held again.
  std::string report, error;
  bool written = false;
  {
    py::gil_scoped_release unlocked;
    meshpeek::gltf::Document doc;
    meshpeek::gltf::Report made;
    meshpeek::gltf::ConvertForOutput(scene.Scene(), scene.Whole(), convert, path, doc, made);
    // `error` completes the message below when this returns false. The report is made only for
    // files that were written.
    written = meshpeek::gltf::WriteOutputFiles(doc, path, error);
    if (written) report = meshpeek::gltf::ReportJson(made);
  }
  if (!written) {
    // Setting a Python error needs the GIL, so this waits until the unlocked block has ended.
    PyErr_SetString(PyExc_OSError, ("cannot write " + error).c_str());
    throw py::error_already_set();
  }
  return report;
}
#endif

// ---------------------------------------------------------------------------
// Bindings

void BindMesh(py::module_& m) {
  using meshpeek::MeshObject;
  py::class_<PyMesh>(m, "MeshObject", "A mesh object of the scene (MeshObject), with NumPy views of its data.")
      .def_property_readonly("index", [](const PyMesh& r) { return r.Index; })
      .def_property_readonly("name", [](const PyMesh& r) { return NameText(r.Item->Name, sizeof r.Item->Name); })
      .def_property_readonly("vertex_count", [](const PyMesh& r) { return r.Item->VertexCount; })
      .def_property_readonly("face_count", [](const PyMesh& r) { return r.Item->FaceCount; })
      .def_property_readonly("rotation",
                             [](const PyMesh& r) {
                               // Three rows of three floats: 12 bytes from row to row and 4 from
                               // column to column, so element [1][2] lies at byte 12 + 8 = 20.
                               return View(F4(), {3, 3}, {12, 4}, r.Item->Rotation, r.Owner);
                             })
      .def_property_readonly("translation", [](const PyMesh& r) { return MakeVector(r.Item->Translation); })
      .def_property_readonly("visible", [](const PyMesh& r) { return r.Item->Visible; })
      .def_property_readonly("track_index", [](const PyMesh& r) { return r.Item->TrackIndex; })
      .def_property_readonly("vertices",
                             [](const PyMesh& r) {
                               return View(types.VertexDtype, {r.Item->VertexCount}, {sizeof(meshpeek::Vertex)},
                                           r.Item->Vertices, r.Owner);
                             })
      .def_property_readonly("stored_positions",
                             [](const PyMesh& r) {
                               // Reads three floats from the start of each Vertex, so X, Y and Z
                               // have to open that struct in this order. Column 1 is the stored Y,
                               // which is the file's z; `positions` has the file's order. Vertex
                               // 2, column 1 lies at byte 2 × 20 + 4 = 44.
                               return View(F4(), {r.Item->VertexCount, 3},
                                           {sizeof(meshpeek::Vertex), 4}, r.Item->Vertices, r.Owner);
                             })
      .def_property_readonly("positions",
                             [](PyMesh& r) { return Cached(r.Positions, [&] { return FilePositions(*r.Item); }); })
      .def_property_readonly("uv",
                             [](const PyMesh& r) {
                               const char* base = reinterpret_cast<const char*>(r.Item->Vertices);
                               // The null test on `base` is needed because null plus an offset is
                               // no longer null, and View would take it for real memory. The two
                               // columns are U and the float right after it, so V has to follow U
                               // in Vertex.
                               return View(F4(), {r.Item->VertexCount, 2},
                                           {sizeof(meshpeek::Vertex), 4},
                                           base ? base + offsetof(meshpeek::Vertex, U) : nullptr, r.Owner);
                             })
      .def_property_readonly("faces",
                             [](const PyMesh& r) {
                               // Relies on A, B and C opening the Face struct as three 16-bit
                               // values. The stride skips the rest of each record: corner C of
                               // face 3 is at byte 3 × 46 + 4 = 142.
                               return View(U2(), {r.Item->FaceCount, 3},
                                           {sizeof(meshpeek::Face), 2}, r.Item->Faces, r.Owner);
                             })
      .def_property_readonly("face_records",
                             [](const PyMesh& r) {
                               return View(types.FaceDtype, {r.Item->FaceCount}, {sizeof(meshpeek::Face)}, r.Item->Faces,
                                           r.Owner);
                             })
      .def_property_readonly("face_flags",
                             [](PyMesh& r) { return Cached(r.FaceFlags, [&] { return FaceFlagBits(*r.Item); }); })
      .def_property_readonly("face_material_names",
                             [](const PyMesh& r) {
                               const char* base = reinterpret_cast<const char*>(r.Item->Faces);
                               // The same null test as for `uv`: the offset is added only to a
                               // pointer that exists.
                               return View(S33(), {r.Item->FaceCount}, {sizeof(meshpeek::Face)},
                                           base ? base + offsetof(meshpeek::Face, MaterialName) : nullptr, r.Owner);
                             })
      .def_property_readonly("face_material",
                             [](PyMesh& r) {
                               // The lambda captures `r` by reference, which works because Cached
                               // calls it before returning, if at all, and does not keep it.
                               return Cached(r.FaceMaterial, [&] {
                                 return FaceMaterials(*r.Load->Result.Scene, *r.Item);
                               });
                             })
      .def_property_readonly("smoothing_groups",
                             [](const PyMesh& r) {
                               const meshpeek::WholeMeshObject& details = DetailsOf(r);
                               // One 32-bit value per entry. The length is the details' own count,
                               // not FaceCount, so a mesh without smoothing data gives an empty
                               // array.
                               return View(U4(), {py::ssize_t(details.SmoothingGroupCount)}, {4},
                                           details.SmoothingGroups, r.Owner);
                             })
      .def_property_readonly("normals",
                             [](PyMesh& r) { return Cached(r.Normals, [&] { return CornerNormalArray(r); }); })
      .def("__repr__", [](const PyMesh& r) {
        // Python's own {!r} does the quoting, so control characters and quotes in a name appear
        // escaped.
        return py::str("<meshpeek.MeshObject {!r}: {} vertices, {} faces>")
            .format(NameText(r.Item->Name, sizeof r.Item->Name), r.Item->VertexCount, r.Item->FaceCount);
      });
}

// These records need no cache slots: numbers, names and vectors are converted on each access, and
// a track's keys are views into the scene. The classes have no constructor in Python; their
// objects come from MakeRecords.
void BindOtherRecords(py::module_& m) {
  py::class_<PyMaterial>(m, "Material", "A material of the scene (Material).")
      .def_property_readonly("index", [](const PyMaterial& r) { return r.Index; })
      .def_property_readonly("name", [](const PyMaterial& r) { return NameText(r.Item->Name, sizeof r.Item->Name); })
      .def_property_readonly("ambient_color",
                             [](const PyMaterial& r) {
                               // The four bytes are copied into a tuple of ints, so the result
                               // does not depend on the load staying alive.
                               const uint8_t* c = r.Item->AmbientColor;
                               return py::make_tuple(c[0], c[1], c[2], c[3]);
                             })
      .def_property_readonly("texture_file",
                             [](const PyMaterial& r) {
                               return NameText(r.Item->TextureFile, sizeof r.Item->TextureFile);
                             })
      .def_property_readonly("texture_amount", [](const PyMaterial& r) { return r.Item->TextureAmount; })
      .def("__repr__", [](const PyMaterial& r) {
        return py::str("<meshpeek.Material {!r}>").format(NameText(r.Item->Name, sizeof r.Item->Name));
      });

  py::class_<PyCamera>(m, "Camera", "A camera of the scene (Camera).")
      .def_property_readonly("index", [](const PyCamera& r) { return r.Index; })
      .def_property_readonly("name", [](const PyCamera& r) { return NameText(r.Item->Name, sizeof r.Item->Name); })
      .def_property_readonly("position", [](const PyCamera& r) { return MakeVector(r.Item->Position); })
      .def_property_readonly("target", [](const PyCamera& r) { return MakeVector(r.Item->Target); })
      .def_property_readonly("roll", [](const PyCamera& r) { return r.Item->Roll; })
      .def_property_readonly("fov", [](const PyCamera& r) { return r.Item->Fov; })
      .def_property_readonly("position_track", [](const PyCamera& r) { return r.Item->PositionTrack; })
      .def_property_readonly("target_track", [](const PyCamera& r) { return r.Item->TargetTrack; })
      .def("__repr__", [](const PyCamera& r) {
        return py::str("<meshpeek.Camera {!r}>").format(NameText(r.Item->Name, sizeof r.Item->Name));
      });

  py::class_<PyLight>(m, "Light", "A light of the scene (Light).")
      .def_property_readonly("index", [](const PyLight& r) { return r.Index; })
      .def_property_readonly("name", [](const PyLight& r) { return NameText(r.Item->Name, sizeof r.Item->Name); })
      .def("__repr__", [](const PyLight& r) {
        return py::str("<meshpeek.Light {!r}>").format(NameText(r.Item->Name, sizeof r.Item->Name));
      });

  py::class_<PyTrack>(m, "Track", "A keyframer track of the scene (Track), its keys as structured arrays.")
      .def_property_readonly("index", [](const PyTrack& r) { return r.Index; })
      .def_property_readonly("track_number", [](const PyTrack& r) { return r.Item->TrackNumber; })
      .def_property_readonly("parent", [](const PyTrack& r) { return r.Item->Parent; })
      .def_property_readonly("track_type", [](const PyTrack& r) { return r.Item->TrackType; })
      .def_property_readonly("name", [](const PyTrack& r) { return NameText(r.Item->Name, sizeof r.Item->Name); })
      .def_property_readonly("pivot", [](const PyTrack& r) { return MakeVector(r.Item->Pivot); })
      .def_property_readonly("position_key_count", [](const PyTrack& r) { return r.Item->PositionKeyCount; })
      .def_property_readonly("position_keys",
                             [](const PyTrack& r) {
                               // The pointer, the count and the dtype must all belong to the same
                               // kind of key; the six key properties differ only in these three.
                               return KeyView(types.PositionKeyDtype, r.Item->PositionKeys, r.Item->PositionKeyCount,
                                              r.Owner);
                             })
      .def_property_readonly("rotation_key_count", [](const PyTrack& r) { return r.Item->RotationKeyCount; })
      .def_property_readonly("rotation_keys",
                             [](const PyTrack& r) {
                               return KeyView(types.RotationKeyDtype, r.Item->RotationKeys, r.Item->RotationKeyCount,
                                              r.Owner);
                             })
      .def_property_readonly("scale_key_count", [](const PyTrack& r) { return r.Item->ScaleKeyCount; })
      .def_property_readonly(
          "scale_keys",
          [](const PyTrack& r) { return KeyView(types.ScaleKeyDtype, r.Item->ScaleKeys, r.Item->ScaleKeyCount, r.Owner); })
      .def_property_readonly("morph_key_count", [](const PyTrack& r) { return r.Item->MorphKeyCount; })
      .def_property_readonly(
          "morph_keys",
          [](const PyTrack& r) { return KeyView(types.MorphKeyDtype, r.Item->MorphKeys, r.Item->MorphKeyCount, r.Owner); })
      .def_property_readonly("fov_key_count", [](const PyTrack& r) { return r.Item->FovKeyCount; })
      .def_property_readonly(
          "fov_keys",
          [](const PyTrack& r) { return KeyView(types.FovKeyDtype, r.Item->FovKeys, r.Item->FovKeyCount, r.Owner); })
      .def_property_readonly("roll_key_count", [](const PyTrack& r) { return r.Item->RollKeyCount; })
      .def_property_readonly(
          "roll_keys",
          [](const PyTrack& r) { return KeyView(types.RollKeyDtype, r.Item->RollKeys, r.Item->RollKeyCount, r.Owner); })
      .def("__repr__", [](const PyTrack& r) {
        return py::str("<meshpeek.Track {!r} type {}>")
            .format(NameText(r.Item->Name, sizeof r.Item->Name), int(r.Item->TrackType));
      });
}

// A scene field, 0 when the load handed out no scene.
template <typename Get>
auto SceneField(Get get) {
  // Returns 0 both for a scene without such records and for a load without a scene; `has_scene`
  // tells the two apart.
  return [get](py::object self) -> uint64_t {
    const meshpeek::Scene* scene = SceneOf(self).Load->Result.Scene;
    return scene != nullptr ? uint64_t(get(*scene)) : 0;
  };
}

// The tuple of records of one kind, made on first use.
template <typename Wrapper, typename Record>
auto RecordTuple(py::object PyScene::*slot, Record** meshpeek::Scene::*index, uint16_t meshpeek::Scene::*count) {
  // One getter for all five kinds of record: the member pointers say which slot, array and count
  // to use. Record is deduced from the array, while Wrapper has to be named by the caller.
  return [slot, index, count](py::object self) -> py::object {
    PyScene& scene = SceneOf(self);
    py::object& cached = scene.*slot;
    // Tests for a null object, so an empty tuple counts as made. A load without a scene therefore
    // stores an empty tuple once and returns that same one afterwards.
    if (!cached) {
      const meshpeek::Scene* s = scene.Load->Result.Scene;
      cached = s != nullptr ? MakeRecords<Wrapper>(scene, s->*index, s->*count) : py::tuple();
    }
    return cached;
  };
}

// Turns a missing scene into a ValueError before code that dereferences the pointer, such as
// PyScene::Scene() or GeometryOf, can run.
void RequireScene(const PyScene& scene) {
  if (scene.Load->Result.Scene == nullptr) throw py::value_error("the load handed out no scene");
}

// A save of the scene (to `path`, or into memory when it is None) with the
// GIL released: (error, message, errno, bytes or None, notes as (kind, name,
// text) tuples of str).
py::tuple SaveScene(PyScene& scene, const py::object& path, uint64_t memoryLimit, bool recordsOnly) {
  RequireScene(scene);
  meshpeek::SaveOptions options{};
  options.MemoryLimit = memoryLimit;
  // With `recordsOnly` the save gets a null pointer, the same as for a scene loaded without
  // whole-scene data.
  const meshpeek::WholeScene* whole = recordsOnly ? nullptr : scene.Whole();
  meshpeek::SaveResult saved;
  if (path.is_none()) {
    py::gil_scoped_release released;
    saved = meshpeek::SaveMemory(scene.Scene(), whole, options);
  } else {
    // The path is copied out of its Python object before the GIL is released on the next line;
    // these two lines must keep their order.
    const std::string target(path.cast<py::bytes>());
    py::gil_scoped_release released;
    saved = meshpeek::SaveFile(target.c_str(), scene.Scene(), whole, options);
  }
  py::list notes;
  for (const meshpeek::SaveNote& note : saved.Notes)
    notes.append(py::make_tuple(NameText(note.Kind), NameText(note.Name), NameText(note.Text)));
  py::object bytes = py::none();
  // Only a successful save into memory yields bytes; a save to a file and a failed save both give
  // None there. A failure is not raised here: the caller gets its code, message and errno in the
  // tuple, along with the notes.
  if (saved.Ok() && path.is_none())
    bytes = py::bytes(reinterpret_cast<const char*>(saved.Bytes.data()), saved.Bytes.size());
  return py::make_tuple(saved.Error, NameText(saved.Message), saved.Errno, bytes, notes);
}

void BindScene(py::module_& m) {
  py::class_<PyMemory>(m, "_Memory", "The memory of one load: the base of the scene's NumPy views.");
  // dynamic_attr gives each Scene a __dict__, so Python code can attach attributes of its own to
  // it.
  py::class_<PyScene>(m, "Scene", py::dynamic_attr(), "The scene of one load, and what the load said.")
      .def_property_readonly("_memory", [](py::object self) { return SceneOf(self).Memory; })
      .def_property_readonly("error", [](py::object self) { return SceneOf(self).Load->Result.Error; })
      .def_property_readonly("message", [](py::object self) { return SceneOf(self).Load->Result.Message(); })
      .def_property_readonly("system_errno", [](py::object self) { return SceneOf(self).Load->SystemErrno; })
      .def_property_readonly("log_errno", [](py::object self) { return SceneOf(self).Load->Result.LogErrno; })
      .def_property_readonly("has_scene", [](py::object self) { return SceneOf(self).Load->Result.Scene != nullptr; })
      .def_property_readonly("has_whole", [](py::object self) { return SceneOf(self).Load->Result.Whole != nullptr; })
      .def_property_readonly("warnings",
                             [](py::object self) {
                               // Built anew on each access, unlike the record tuples, so two reads
                               // give equal but distinct tuples.
                               const auto& warnings = SceneOf(self).Load->Result.Warnings;
                               py::tuple out(warnings.size());
                               for (size_t i = 0; i < warnings.size(); ++i) {
                                 const meshpeek::Warning& w = warnings[i];
                                 py::tuple path(w.ChunkPath.size());
                                 for (size_t k = 0; k < w.ChunkPath.size(); ++k) path[k] = w.ChunkPath[k];
                                 out[i] = types.Warning(NameText(w.Text), w.ChunkOffset, path);
                               }
                               return out;
                             })
      .def_property_readonly("memory_used", SceneField([](const meshpeek::Scene& s) { return s.MemoryUsed; }))
      .def_property_readonly("object_count", SceneField([](const meshpeek::Scene& s) { return s.ObjectCount; }))
      .def_property_readonly("camera_count", SceneField([](const meshpeek::Scene& s) { return s.CameraCount; }))
      .def_property_readonly("light_count", SceneField([](const meshpeek::Scene& s) { return s.LightCount; }))
      .def_property_readonly("material_count", SceneField([](const meshpeek::Scene& s) { return s.MaterialCount; }))
      .def_property_readonly("frame_count", SceneField([](const meshpeek::Scene& s) { return s.FrameCount; }))
      .def_property_readonly("start_frame", SceneField([](const meshpeek::Scene& s) { return s.StartFrame; }))
      .def_property_readonly("end_frame", SceneField([](const meshpeek::Scene& s) { return s.EndFrame; }))
      .def_property_readonly("track_count", SceneField([](const meshpeek::Scene& s) { return s.TrackCount; }))
      .def_property_readonly("objects", RecordTuple<PyMesh>(&PyScene::Objects, &meshpeek::Scene::Objects,
                                                            &meshpeek::Scene::ObjectCount))
      .def_property_readonly("materials", RecordTuple<PyMaterial>(&PyScene::Materials, &meshpeek::Scene::Materials,
                                                                  &meshpeek::Scene::MaterialCount))
      .def_property_readonly("cameras", RecordTuple<PyCamera>(&PyScene::Cameras, &meshpeek::Scene::Cameras,
                                                              &meshpeek::Scene::CameraCount))
      .def_property_readonly("lights", RecordTuple<PyLight>(&PyScene::Lights, &meshpeek::Scene::Lights,
                                                            &meshpeek::Scene::LightCount))
      .def_property_readonly("tracks", RecordTuple<PyTrack>(&PyScene::Tracks, &meshpeek::Scene::Tracks,
                                                            &meshpeek::Scene::TrackCount))
      .def(
          "world_matrices",
          [](PyScene& scene, std::optional<double> frame) {
            RequireScene(scene);
            std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(GeometryOf(*scene.Load), FrameOr(scene, frame));
            py::array_t<double> out({py::ssize_t(world.size()), py::ssize_t(4), py::ssize_t(4)});
            // Needs Matrix4 to be exactly 16 doubles with nothing after them. With no nodes the
            // copy is skipped, since data() of an empty vector may be null, and the result has
            // shape (0, 4, 4).
            if (!world.empty()) std::memcpy(out.mutable_data(), world.data(), world.size() * sizeof(meshpeek::Matrix4));
            return out;
          },
          py::arg("frame") = py::none())
      .def(
          "world_matrix",
          [](PyScene& scene, py::ssize_t node, std::optional<double> frame) {
            RequireScene(scene);
            const meshpeek::SceneGeometry& geometry = GeometryOf(*scene.Load);
            // Negative positions are refused, not counted from the end as Python lists do. The
            // sign has to be tested first: cast to size_t, -1 would be a huge number.
            if (node < 0 || size_t(node) >= geometry.Nodes.Nodes.size())
              throw py::index_error("no node " + std::to_string(node) + " (the scene has " +
                                    std::to_string(geometry.Nodes.Nodes.size()) + ")");
            // Works out the matrices of all nodes and keeps one, so a caller that wants many nodes
            // at the same frame does less work with world_matrices.
            return MatrixArray(meshpeek::NodeWorldMatrices(geometry, FrameOr(scene, frame))[size_t(node)]);
          },
          py::arg("node"), py::arg("frame") = py::none())
      .def(
          "world_positions",
          [](PyScene& scene, py::ssize_t object, std::optional<double> frame, int node) {
            RequireScene(scene);
            // The same rule as for nodes: 0 up to ObjectCount - 1, negative values refused,
            // checked before the geometry is prepared.
            if (object < 0 || object >= scene.Scene().ObjectCount)
              throw py::index_error("no object " + std::to_string(object));
            std::vector<meshpeek::Vec3d> points = meshpeek::MeshWorldVertices(scene.Scene(), GeometryOf(*scene.Load),
                                                                      size_t(object), node, FrameOr(scene, frame));
            py::array_t<double> out({py::ssize_t(points.size()), py::ssize_t(3)});
            // Needs Vec3d to be exactly three doubles, 24 bytes a point, to match the rows of the
            // array.
            if (!points.empty()) std::memcpy(out.mutable_data(), points.data(), points.size() * sizeof(meshpeek::Vec3d));
            return out;
          },
          py::arg("object"), py::arg("frame") = py::none(), py::arg("node") = -1)
      .def(
          "_full_document",
          [](PyScene& scene, const std::string& source, std::optional<double> frame, bool normals) {
            // Returned as bytes because pybind11 would decode a std::string as UTF-8 on its way to
            // a Python str. There is no RequireScene here: FullDocument also handles a load
            // without a scene.
            return py::bytes(FullDocument(scene, source, frame, normals));
          },
          py::arg("source"), py::arg("frame") = py::none(), py::arg("normals") = false)
      .def("_save", &SaveScene, py::arg("path"), py::arg("memory_limit") = 0, py::arg("records_only") = false)
#ifdef MESHPEEK_WITH_GLTF
      .def(
          "_to_gltf",
          [](PyScene& scene, const py::bytes& path, const py::dict& options) {
            // Needed because SceneToGltf dereferences the scene, and does so where the GIL is
            // released.
            RequireScene(scene);
            return py::bytes(SceneToGltf(scene, std::string(path), options));
          },
          py::arg("path"), py::arg("options"))
#endif
      ;
}

}  // namespace

// Runs once at import. The namedtuples and dtypes are stored on the module and their handles set
// here, so they are in place before any load can return a Scene whose properties use them.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of meshpeek: loads and the scene's records and arrays.";
  m.attr("LOADER_VERSION") = py::str(meshpeek::json::kLoaderVersion);
  py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  m.attr("Vector3") = namedtuple("Vector3", "x y z");
  m.attr("Warning") = namedtuple("Warning", "text offset chunk_path");
  types.Vector3 = m.attr("Vector3");
  types.Warning = m.attr("Warning");
  MakeDtypes(m);
  BindMesh(m);
  BindOtherRecords(m);
  BindScene(m);
  m.def(
      "load_file",
      [](const py::bytes& path, py::object logPath, py::object logCallback, uint64_t memoryLimit, bool whole) {
        // The LoadArguments temporary lives until LoadPath returns, which keeps the log path's
        // characters and the callback's reference alive for the whole load.
        return LoadPath(path, ArgumentsFrom(std::move(logPath), std::move(logCallback), memoryLimit, whole));
      },
      py::arg("path"), py::arg("log_path") = py::none(), py::arg("log_callback") = py::none(),
      py::arg("memory_limit") = 0, py::arg("whole") = true,
      "Loads the file at `path` (bytes) with the GIL released; returns a Scene whatever the outcome.");
  m.def(
      "load_memory",
      [](py::object source, py::object logPath, py::object logCallback, uint64_t memoryLimit, bool whole) {
        // `source` stays referenced by this call, and LoadBuffer additionally holds its buffer
        // until the Scene has been made.
        return LoadBuffer(source, ArgumentsFrom(std::move(logPath), std::move(logCallback), memoryLimit, whole));
      },
      py::arg("source"), py::arg("log_path") = py::none(), py::arg("log_callback") = py::none(),
      py::arg("memory_limit") = 0, py::arg("whole") = true,
      "Loads from a contiguous buffer, read in place with the GIL released; returns a Scene whatever the outcome.");
}
