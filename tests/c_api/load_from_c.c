/* The C interface, used from C99: a file and a buffer give the same scene, a
 * damaged buffer gives its warnings, the log reaches a callback, the whole
 * scene's details and the geometry hold what the sample's chunks say
 * (values worked out by hand from tests/support/sample_scenes.cpp). Prints
 * "N passed, N failed" and exits 1 on any failure. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"
#include "meshpeek/meshpeek_c.h"

/* Each test function loads its own results, compares them with expected values through the check
   function, and frees them, so the tests share only the pass and fail counters and can run in any
   order. Four tests read the sample named on the command line; the others use a path that does not
   exist, a 12-byte array, or a small file built in memory by the chunk helpers. Nested chunks are
   built by opening each one with a zero length and filling that in once its contents are written.
   Floating-point results are compared with a small tolerance, while data expected to be stored
   unchanged is compared exactly. */
static bool count_bytes(void* context, const char* bytes, size_t length) {
  (void)bytes;
  *(size_t*)context += length;
  return true;
}

static void file_and_memory_agree(const char* path) {
  size_t size = 0, logged = 0;
  unsigned char* bytes = read_all(path, &size);
  L3dsLoadOptions options;
  L3dsResult* from_file = l3ds_load_file(path, NULL);
  L3dsResult* from_memory;
  const L3dsScene* a;
  const L3dsScene* b;
  /* Zeroing the whole structure first gives every option not set below a zero value instead of
     whatever was on the stack. */
  memset(&options, 0, sizeof options);
  options.LogCallback = count_bytes;
  options.LogCallbackContext = &logged;
  from_memory = l3ds_load_memory(bytes, size, &options);
  check(bytes != NULL, "the sample can be read");
  check(l3ds_result_error(from_file) == 0, "the sample loads from its file");
  check(strcmp(l3ds_result_message(from_file), "") == 0, "no message without an error");
  check(l3ds_result_error(from_memory) == 0, "the sample loads from memory");
  a = l3ds_result_scene(from_file);
  b = l3ds_result_scene(from_memory);
  check(a != NULL && b != NULL, "both loads give a scene");
  /* A failed check is only counted and does not stop the test, so this guard keeps the comparisons
     below from following a null scene. */
  if (a != NULL && b != NULL) {
    check(a->ObjectCount == b->ObjectCount && a->ObjectCount > 0, "the same objects");
    check(a->Objects[0]->VertexCount == b->Objects[0]->VertexCount, "the same vertex count");
    /* This compares raw bytes, so the floats must agree bit for bit, with no tolerance. The length
       comes from the first scene's count, which the check above compares with the second's. */
    check(memcmp(a->Objects[0]->Vertices, b->Objects[0]->Vertices, sizeof(L3dsVertex) * a->Objects[0]->VertexCount) == 0,
          "the same vertices");
    check(a->MaterialCount == b->MaterialCount && strcmp(a->Materials[0]->Name, b->Materials[0]->Name) == 0,
          "the same materials");
    /* A face's corner is a zero-based index into its own object's vertices, so it must be below
       that object's vertex count. */
    check(a->Objects[0]->FaceCount > 0 && a->Objects[0]->Faces[0].A < a->Objects[0]->VertexCount,
          "faces index the vertices");
  }
  /* Only the memory load was given the callback, so the total comes from that load alone. The
     limit is a lower bound, which lets the log's wording change without breaking the test. */
  check(logged > 200, "the log reached the callback");
  l3ds_result_free(from_file);
  l3ds_result_free(from_memory);
  /* The buffer outlives the result loaded from it, so this order holds whether or not the result
     refers back to the bytes. */
  free(bytes);
}

static void damaged_buffer_has_its_warning(void) {
  /* Main (4D4D) of 12 bytes holding an editor (3D3D) whose length, 4, is
   * shorter than its own header. */
  static const unsigned char file[] = {0x4D, 0x4D, 12, 0, 0, 0, 0x3D, 0x3D, 4, 0, 0, 0};
  L3dsResult* result = l3ds_load_memory(file, sizeof file, NULL);
  L3dsWarning warning;
  check(l3ds_result_error(result) == 6, "a damaged file gives code 6");
  check(strcmp(l3ds_result_message(result), "Fatal error in .3DS file!") == 0, "code 6's message");
  check(l3ds_result_scene(result) != NULL, "a damaged file still gives its scene");
  check(l3ds_result_warning_count(result) == 1, "one warning");
  /* The warning at index 0 is fetched only when the count says that it exists. */
  if (l3ds_result_warning_count(result) == 1) {
    warning = l3ds_result_warning(result, 0);
    check(strcmp(warning.Text, "Chunk is shorter than its header; the rest of this level is not read.") == 0,
          "the warning's text");
    /* The editor starts right after the main chunk's header, a 2-byte id and a 4-byte length,
       hence offset 6. */
    check(warning.ChunkOffset == 6, "the warning's chunk offset");
    /* The path runs from the outermost chunk inwards and ends with the damaged chunk itself. */
    check(warning.ChunkPathLength == 2 && warning.ChunkPath[0] == 0x4D4D && warning.ChunkPath[1] == 0x3D3D,
          "the warning's chunk path");
  }
  l3ds_result_free(result);
}

static void missing_file_has_no_scene(void) {
  L3dsResult* result = l3ds_load_file("no/such/file.3ds", NULL);
  check(l3ds_result_error(result) == 2, "a missing file gives code 2");
  /* Unlike the damaged buffer, which gives an error code together with a scene, a file that cannot
     be opened leaves nothing to return. The result object still exists and has to be freed. */
  check(l3ds_result_scene(result) == NULL, "and no scene");
  check(strcmp(l3ds_error_text(2), "Can't open .3DS file!") == 0, "code 2's message");
  l3ds_result_free(result);
  /* Freeing NULL must do nothing; a crash here would end the program before its closing line. */
  l3ds_result_free(NULL);
}

/* The tolerance is absolute, not relative. It absorbs rounding such as a cosine of 90 degrees that
   comes out as -4e-8 instead of 0, and for floats near 100, whose spacing is about 7.6e-6, it
   allows barely one step. A NaN compares false and so fails. */
static int near(double a, double b) { return fabs(a - b) < 1e-5; }

static int same_vector(L3dsVec3d v, double x, double y, double z) { return near(v.X, x) && near(v.Y, y) && near(v.Z, z); }

/* The caller owns the result and must free it. Without this option the detail functions return
   NULL, which the next test checks on a plain load. */
static L3dsResult* load_whole(const char* path) {
  L3dsLoadOptions options;
  memset(&options, 0, sizeof options);
  options.WholeScene = true;
  return l3ds_load_file(path, &options);
}

static void details_hold_the_sample_chunks(const char* path) {
  /* Three axes of three values come first, then the origin. All twelve numbers are exact as
     floats, so the raw comparison below needs no tolerance. */
  static const float box_matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
  L3dsResult* plain = l3ds_load_file(path, NULL);
  L3dsResult* result = load_whole(path);
  const L3dsWholeKeyframer* keyframer = l3ds_result_keyframer(result);
  const L3dsWholeMeshObject* box = l3ds_result_object_details(result, 0);
  const L3dsWholeMaterial* red = l3ds_result_material_details(result, 0);
  const L3dsWholeCamera* camera = l3ds_result_camera_details(result, 0);
  const L3dsWholeLight* light = l3ds_result_light_details(result, 0);
  const L3dsWholeNode* box_node = l3ds_result_track_details(result, 0);
  check(l3ds_result_settings(plain) == NULL && l3ds_result_object_details(plain, 0) == NULL &&
            l3ds_result_keyframer(plain) == NULL && l3ds_result_ambient_node_count(plain) == 0,
        "no details without the whole scene");
  check(l3ds_result_settings(result) != NULL, "the whole scene's settings");
  /* Here and in the checks below the pointer is tested first, so a missing detail becomes a failed
     check and not a crash. */
  check(keyframer != NULL && keyframer->HasSegment && keyframer->SegmentStart == 0 && keyframer->SegmentEnd == 30,
        "the keyframer's segment, 0 to 30");
  check(box != NULL && box->HasMatrix && memcmp(box->Matrix, box_matrix, sizeof box_matrix) == 0,
        "the box's mesh matrix, raw: identity axes, origin 10 20 30");
  check(box != NULL && box->SmoothingGroupCount == 0 && box->SmoothingGroups == NULL, "the box has no smoothing list");
  check(red != NULL && strcmp(red->Name, "Red") == 0 && red->Ambient.Present && red->Ambient.Rgb[0] == 1.0f &&
            red->Ambient.Rgb[1] == 0.0f && red->Ambient.Plain.Chunk == 0x0011,
        "the material's name and ambient byte colour");
  /* Present is a set of bits, so the file flag is masked out; other flags may be set beside it. */
  check(red != NULL && red->MapCount == 1 && red->Maps[0].Kind == L3DS_MAP_TEXTURE1 && red->Maps[0].Chunk == 0xA200 &&
            strcmp(red->Maps[0].File, "RED.BMP") == 0 && red->Maps[0].Amount.Word == 100 &&
            (red->Maps[0].Present & L3DS_MAP_HAS_FILE) != 0,
        "the material's texture map: RED.BMP at 100");
  check(camera != NULL && camera->Lens == 45.0f, "the camera's lens, 45 mm");
  /* The file's second value is 0 here, so this check does not show which axis it goes to or with
     what sign. */
  check(light != NULL && light->Position.X == 0 && light->Position.Y == 100 && light->Position.Z == 0 && !light->IsSpot,
        "the light at the file's (0, 0, 100), third value in Y");
  /* The raw node keeps the file's own 0xFFFF for no parent; the prepared geometry reports the same
     node's parent as -1. */
  check(box_node != NULL && box_node->Chunk == 0xB002 && strcmp(box_node->Name, "Box") == 0 && box_node->HasNodeId &&
            box_node->NodeId == 0 && box_node->Parent == 0xFFFF && box_node->Lists[L3DS_POSITION_LIST].KeyCount == 2,
        "the box's node: B002, id 0, no parent, 2 position keys");
  /* Each index is the first one past the end: the sample has one object, material, light and
     camera, and three tracks. It has no ambient node, so even index 0 gives NULL. */
  check(l3ds_result_object_details(result, 1) == NULL && l3ds_result_material_details(result, 1) == NULL &&
            l3ds_result_light_details(result, 1) == NULL && l3ds_result_camera_details(result, 1) == NULL &&
            l3ds_result_track_details(result, 3) == NULL && l3ds_result_ambient_node(result, 0) == NULL,
        "no details beyond the scene's counts");
  l3ds_result_free(plain);
  l3ds_result_free(result);
}

static void normals_are_the_box_faces(const char* path) {
  L3dsResult* result = load_whole(path);
  L3dsVec3d normals[36];
  int corner;
  /* The last argument is the room in the array, counted in vectors. The box needs 12 faces times 3
     corners, 36, so 35 is one too few. */
  check(!l3ds_object_corner_normals(result, 0, normals, 35), "too small a buffer is refused");
  check(!l3ds_object_corner_normals(result, 1, normals, 36), "an object out of range is refused");
  check(l3ds_object_corner_normals(result, 0, normals, 36), "36 corner normals for 12 faces");
  /* Without smoothing groups every corner has its face's normal,
   * (B-A)x(C-A) of the file's corners: face 0 (0,2,1) the bottom, face 2
   * (4,5,6) the top, face 4 (0,1,5) the front (-y). */
  for (corner = 0; corner < 3; ++corner) {
    /* Normals are stored per face corner, not per vertex: corner c of face f is at 3 * f + c. Face
       2 therefore starts at 6 and face 4 at 12. */
    check(same_vector(normals[corner], 0, 0, -1), "face 0 faces down");
    check(same_vector(normals[6 + corner], 0, 0, 1), "face 2 faces up");
    check(same_vector(normals[12 + corner], 0, -1, 0), "face 4 faces -y");
  }
  l3ds_result_free(result);
}

/* A little-endian file written by the test itself. */
typedef struct Bytes {
  /* The put function does not compare its position with this capacity, so whatever is built must
     stay within 256 bytes. The file from folded_pair takes 120. */
  unsigned char data[256];
  /* Both the number of bytes written so far and the position of the next one. */
  size_t size;
} Bytes;

/* Appends the low count bytes of the value, lowest first, whatever the machine's byte order:
   0x4110 with count 2 becomes 10 41. The count must not exceed 4, since shifting a 32-bit value by
   32 or more is undefined. */
static void put(Bytes* bytes, uint32_t value, int count) {
  int i;
  for (i = 0; i < count; ++i) bytes->data[bytes->size++] = (unsigned char)(value >> (8 * i));
}
static void put_float(Bytes* bytes, float value) {
  uint32_t bits;
  /* Copying the bytes gives the float's bit pattern without converting its value or breaking
     aliasing rules: 1.0 becomes 0x3F800000, written as 00 00 80 3F. */
  memcpy(&bits, &value, sizeof bits);
  put(bytes, bits, 4);
}
/* Writes the id and a zero length as a placeholder, and returns where the chunk starts so that
   close_chunk can fill the length in later. */
static size_t open_chunk(Bytes* bytes, uint32_t id) {
  size_t start = bytes->size;
  put(bytes, id, 2);
  put(bytes, 0, 4);
  return start;
}
/* Call this only when the chunk's contents, nested chunks included, are complete, because the
   length is measured up to the current end. It counts the 6-byte header too: the two smoothing
   masks give 6 + 8 = 14. */
static void close_chunk(Bytes* bytes, size_t start) {
  uint32_t length = (uint32_t)(bytes->size - start);
  int i;
  /* The length sits after the 2-byte id, hence the offset of 2. It is overwritten in place, so the
     size does not change. */
  for (i = 0; i < 4; ++i) bytes->data[start + 2 + i] = (unsigned char)(length >> (8 * i));
}

/* Two faces folded at a right angle along the edge v0-v1: face 0 (0,1,2) in
 * z = 0, facing +z; face 1 (0,3,1) in y = 0, facing +y; with the given
 * smoothing masks. */
static Bytes folded_pair(uint32_t mask0, uint32_t mask1) {
  static const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  /* The corner order decides which way a face points, by (B-A)x(C-A). Face 0 gives (1,0,0)x(0,1,0)
     = (0,0,1) and face 1 gives (0,0,1)x(1,0,0) = (0,1,0). */
  static const uint16_t faces[2][3] = {{0, 1, 2}, {0, 3, 1}};
  Bytes bytes;
  size_t main_chunk, editor, object, mesh, list, face_list, groups;
  int i, j;
  /* Only the size needs a start value; bytes at or beyond it are never written or read. */
  bytes.size = 0;
  main_chunk = open_chunk(&bytes, 0x4D4D);
  editor = open_chunk(&bytes, 0x3D3D);
  object = open_chunk(&bytes, 0x4000);
  /* The object's name, ended by a zero byte, comes before its nested chunks. */
  put(&bytes, 'M', 1);
  put(&bytes, 0, 1);
  mesh = open_chunk(&bytes, 0x4100);
  list = open_chunk(&bytes, 0x4110);
  put(&bytes, 4, 2);
  for (i = 0; i < 4; ++i)
    for (j = 0; j < 3; ++j) put_float(&bytes, corners[i][j]);
  close_chunk(&bytes, list);
  face_list = open_chunk(&bytes, 0x4120);
  put(&bytes, 2, 2);
  for (i = 0; i < 2; ++i) {
    for (j = 0; j < 3; ++j) put(&bytes, faces[i][j], 2);
    /* Each face entry is four 2-byte words: three corner indices and then the face's flags, left
       at 0. */
    put(&bytes, 0, 2);
  }
  /* The masks are nested in the face list, so that chunk stays open until they are written. They
     carry no count of their own: there is one 4-byte mask per face, in face order. */
  groups = open_chunk(&bytes, 0x4150);
  put(&bytes, mask0, 4);
  put(&bytes, mask1, 4);
  close_chunk(&bytes, groups);
  close_chunk(&bytes, face_list);
  close_chunk(&bytes, mesh);
  close_chunk(&bytes, object);
  close_chunk(&bytes, editor);
  /* Chunks close from the inside out, so each length covers its children: 14 for the masks, 38 for
     the face list, 100 for the mesh, 108 for the object, 114 for the editor and 120 for the whole
     file. */
  close_chunk(&bytes, main_chunk);
  return bytes;
}

static void smoothing_groups_blend_shared_corners(void) {
  /* One group: at v0 and v1 both faces have a right angle (v0) or 45
   * degrees (v1), so the normal there is the even blend (0, 1, 1)/sqrt(2);
   * v2 and v3 have one face each. Two groups: every corner its face's. */
  const double half = sqrt(0.5);
  /* Faces blend when their masks share a bit: 1 and 1 do, 1 and 2 do not. */
  Bytes same = folded_pair(1, 1), different = folded_pair(1, 2);
  L3dsLoadOptions options;
  L3dsResult* smooth;
  L3dsResult* faceted;
  const L3dsWholeMeshObject* details;
  L3dsVec3d normals[6];
  memset(&options, 0, sizeof options);
  options.WholeScene = true;
  smooth = l3ds_load_memory(same.data, same.size, &options);
  faceted = l3ds_load_memory(different.data, different.size, &options);
  details = l3ds_result_object_details(smooth, 0);
  check(details != NULL && details->SmoothingGroupCount == 2 && details->SmoothingGroups[0] == 1 &&
            details->SmoothingGroups[1] == 1,
        "the smoothing masks, one per face");
  check(l3ds_object_corner_normals(smooth, 0, normals, 6), "the folded pair's corner normals");
  check(same_vector(normals[0], 0, half, half) && same_vector(normals[1], 0, half, half) &&
            same_vector(normals[2], 0, 0, 1),
        "face 0: blended at v0 and v1, its own at v2");
  /* Face 1 lists its corners as 0, 3, 1, so index 4 is v3 and index 5 is v1. */
  check(same_vector(normals[3], 0, half, half) && same_vector(normals[4], 0, 1, 0) &&
            same_vector(normals[5], 0, half, half),
        "face 1: blended at v0 and v1, its own at v3");
  /* This overwrites the same array, so the checks on the smooth pair have to come before it. */
  check(l3ds_object_corner_normals(faceted, 0, normals, 6), "the corner normals with two groups");
  check(same_vector(normals[0], 0, 0, 1) && same_vector(normals[1], 0, 0, 1) && same_vector(normals[3], 0, 1, 0) &&
            same_vector(normals[5], 0, 1, 0),
        "faces of different groups are not blended");
  l3ds_result_free(smooth);
  l3ds_result_free(faceted);
}

static void geometry_places_the_nodes(const char* path) {
  L3dsResult* result = load_whole(path);
  L3dsGeometry* geometry = l3ds_geometry_prepare(result);
  L3dsMatrix4 world[3], object;
  L3dsCameraView view;
  L3dsNode box, target;
  const int32_t* roots;
  check(geometry != NULL, "the geometry is prepared");
  if (geometry == NULL) return;
  check(l3ds_geometry_node_count(geometry) == 3 && l3ds_geometry_root_count(geometry) == 3, "3 nodes, all roots");
  roots = l3ds_geometry_roots(geometry);
  check(roots[0] == 0 && roots[1] == 1 && roots[2] == 2, "the roots in node order");
  box = l3ds_geometry_node(geometry, 0);
  target = l3ds_geometry_node(geometry, 2);
  check(box.Kind == L3DS_NODE_OBJECT && box.Object == 0 && box.Parent == -1 && box.ChildCount == 0 &&
            box.Children == NULL && strcmp(box.Name, "Box") == 0 && box.Instance == 0,
        "node 0 places the box");
  check(target.Kind == L3DS_NODE_CAMERA_TARGET && target.Camera == 0 && target.Object == -1, "node 2 aims the camera");
  /* All three nodes need a matrix, so room for two is refused, as with the normals above. */
  check(!l3ds_geometry_world_matrices(geometry, 30, world, 2), "too few matrices are refused");
  /* At frame 30 the box's node is at (10, 0, 0), turned by the one rotation
   * key: -90 degrees about z (the stored angle negated), so x goes to -y. */
  check(l3ds_geometry_world_matrices(geometry, 30, world, 3), "the world matrices at frame 30");
  check(near(world[0].M[0][3], 10) && near(world[0].M[1][3], 0) && near(world[0].M[2][3], 0), "the box at 10 0 0");
  /* Matrices are indexed by row and then column and act on column vectors, with the translation in
     column 3. Column 0 is the image of the x axis, here (0, -1, 0). */
  check(near(world[0].M[1][0], -1) && near(world[0].M[0][1], 1) && near(world[0].M[2][2], 1), "turned -90 about z");
  check(near(world[1].M[0][3], 0) && near(world[1].M[1][3], -100) && near(world[1].M[2][3], 50),
        "the camera node at its key, 0 -100 50");
  /* A stored vertex v goes to R(v - origin - pivot) at frame 0: vertex 0
   * (0,0,0) to R(-10.5, -20.5, -30.5) = (-20.5, 10.5, -30.5). */
  check(l3ds_geometry_object_world_matrix(geometry, 0, -1, 0, &object), "the box's stored-to-world matrix");
  /* The origin (10, 20, 30) plus a pivot of 0.5 on each axis gives the offset. The turn maps (x,
     y, z) to (y, -x, z), so (-10.5, -20.5, -30.5) becomes (-20.5, 10.5, -30.5). Column 3 is the
     image of (0, 0, 0), which is exactly vertex 0. */
  check(near(object.M[0][3], -20.5) && near(object.M[1][3], 10.5) && near(object.M[2][3], -30.5),
        "stored vertex 0 placed in the world");
  check(!l3ds_geometry_object_world_matrix(geometry, 1, -1, 0, &object), "an object out of range is refused");
  check(l3ds_geometry_camera_view(geometry, 0, 0, &view), "the camera at frame 0");
  /* The geometry keeps the file's axes, with height in Z, unlike the light's details above, where
     height is in Y. */
  check(same_vector(view.Position, 0, -100, 50) && same_vector(view.Target, 0, 0, 0) && near(view.FieldOfView, 45),
        "the camera at 0 -100 50 looking at the origin with 45 degrees");
  check(!l3ds_geometry_camera_view(geometry, 1, 0, &view), "a camera out of range is refused");
  check(!l3ds_geometry_node_hidden(geometry, 0, 10), "no hide track: visible");
  check(l3ds_geometry_issue_count(geometry) == 0, "nothing to report");
  /* The geometry goes before the result it was prepared from, so this order holds even if it
     refers back to it. */
  l3ds_geometry_free(geometry);
  l3ds_geometry_free(NULL);
  l3ds_result_free(result);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: load_from_c SAMPLE.3ds\n");
    /* Exit status 2 tells wrong usage apart from a failed check, which gives 1. */
    return 2;
  }
  file_and_memory_agree(argv[1]);
  damaged_buffer_has_its_warning();
  missing_file_has_no_scene();
  details_hold_the_sample_chunks(argv[1]);
  normals_are_the_box_faces(argv[1]);
  smoothing_groups_blend_shared_corners();
  geometry_places_the_nodes(argv[1]);
  return checks_status();
}
