/* Loads the .3DS file named on the command line through the C interface and
 * prints a summary: the counts, each object with a detail of its record and
 * a normal, each material's maps, the lights and cameras, and each keyframer
 * node with its place in the tree and its world position at the last frame.
 * Positions are in the file's axes (Z up). Exits 1 when the load fails.
 *
 *   gcc -std=c99 -Wall -pedantic load_file.c $(pkg-config --cflags --libs meshpeek) -o load_file
 *   ./load_file model.3ds
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <meshpeek/meshpeek_c.h>

/* Rounding noise (cos 90° in floats) printed as the 0 it stands for. */
static double tidy(double value) { return fabs(value) < 5e-6 ? 0.0 : value; }

static void print_objects(const L3dsResult* result, const L3dsScene* scene) {
  uint32_t i;
  for (i = 0; i < scene->ObjectCount; ++i) {
    const L3dsMeshObject* object = scene->Objects[i];
    const L3dsWholeMeshObject* details = l3ds_result_object_details(result, i);
    printf("object %u %s: %u vertices, %u faces", (unsigned)i, object->Name, (unsigned)object->VertexCount,
           (unsigned)object->FaceCount);
    if (details != NULL) {
      printf(", mesh origin %g %g %g, %u smoothing groups", details->Matrix[9], details->Matrix[10],
             details->Matrix[11], (unsigned)details->SmoothingGroupCount);
    }
    if (object->FaceCount > 0) {
      size_t count = (size_t)3 * object->FaceCount;
      L3dsVec3d* normals = malloc(count * sizeof *normals);
      if (normals != NULL && l3ds_object_corner_normals(result, i, normals, count)) {
        printf(", first corner normal %g %g %g", tidy(normals[0].X), tidy(normals[0].Y), tidy(normals[0].Z));
      }
      free(normals);
    }
    printf("\n");
  }
}

static void print_materials(const L3dsResult* result, const L3dsScene* scene) {
  uint32_t i, m;
  for (i = 0; i < scene->MaterialCount; ++i) {
    const L3dsMaterial* material = scene->Materials[i];
    const L3dsWholeMaterial* details = l3ds_result_material_details(result, i);
    printf("material %u %s: ambient %u %u %u", (unsigned)i, material->Name, (unsigned)material->AmbientColor[0],
           (unsigned)material->AmbientColor[1], (unsigned)material->AmbientColor[2]);
    if (details != NULL) {
      printf(", %u maps", (unsigned)details->MapCount);
      for (m = 0; m < details->MapCount; ++m) {
        printf(" \"%s\" at %g%%", details->Maps[m].File, details->Maps[m].Amount.Fraction * 100);
      }
    }
    printf("\n");
  }
}

static void print_lights_and_cameras(const L3dsResult* result, const L3dsScene* scene) {
  uint32_t i;
  for (i = 0; i < scene->LightCount; ++i) {
    const L3dsWholeLight* details = l3ds_result_light_details(result, i);
    printf("light %u %s", (unsigned)i, scene->Lights[i]->Name);
    /* The records keep the file's second value in Z. */
    if (details != NULL) {
      printf(": at %g %g %g%s", details->Position.X, details->Position.Z, details->Position.Y,
             details->IsSpot ? ", a spotlight" : "");
    }
    printf("\n");
  }
  for (i = 0; i < scene->CameraCount; ++i) {
    const L3dsWholeCamera* details = l3ds_result_camera_details(result, i);
    printf("camera %u %s", (unsigned)i, scene->Cameras[i]->Name);
    if (details != NULL) printf(": lens %g mm", details->Lens);
    printf("\n");
  }
}

static const char* kind_name(uint8_t kind) {
  static const char* const names[] = {"unknown", "ambient", "object", "camera", "camera target",
                                      "omni light", "spot target", "spotlight"};
  return kind < sizeof names / sizeof names[0] ? names[kind] : "unknown";
}

/* The node tree, and each node's world origin at the scene's end frame. */
static int print_nodes(const L3dsResult* result, const L3dsScene* scene) {
  L3dsGeometry* geometry = l3ds_geometry_prepare(result);
  uint32_t count, i;
  L3dsMatrix4* world;
  if (geometry == NULL) return 0;
  count = l3ds_geometry_node_count(geometry);
  world = malloc((count > 0 ? count : 1) * sizeof *world);
  if (world == NULL || !l3ds_geometry_world_matrices(geometry, scene->EndFrame, world, count)) {
    free(world);
    l3ds_geometry_free(geometry);
    return 0;
  }
  printf("%u nodes, %u roots\n", (unsigned)count, (unsigned)l3ds_geometry_root_count(geometry));
  for (i = 0; i < count; ++i) {
    L3dsNode node = l3ds_geometry_node(geometry, i);
    double(*m)[4] = world[i].M;
    printf("node %u %s (%s): ", (unsigned)i, node.Name, kind_name(node.Kind));
    if (node.Parent < 0) {
      printf("root");
    } else {
      printf("child of %d", (int)node.Parent);
    }
    printf(", %u children, at frame %u origin %g %g %g, x axis %g %g %g\n", (unsigned)node.ChildCount,
           (unsigned)scene->EndFrame, tidy(m[0][3]), tidy(m[1][3]), tidy(m[2][3]), tidy(m[0][0]), tidy(m[1][0]),
           tidy(m[2][0]));
  }
  free(world);
  l3ds_geometry_free(geometry);
  return 1;
}

int main(int argc, char** argv) {
  L3dsLoadOptions options;
  L3dsResult* result;
  const L3dsScene* scene;
  const L3dsWholeKeyframer* keyframer;
  uint32_t error, i, vertices = 0, faces = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.3ds\n", argv[0]);
    return 2;
  }
  memset(&options, 0, sizeof options); /* no log, no memory limit */
  options.WholeScene = true;
  result = l3ds_load_file(argv[1], &options);
  if (result == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  error = l3ds_result_error(result);
  scene = l3ds_result_scene(result);
  if (scene == NULL) {
    printf("%s: error %u: %s\n", argv[1], (unsigned)error, l3ds_result_message(result));
    l3ds_result_free(result);
    return 1;
  }
  for (i = 0; i < scene->ObjectCount; ++i) {
    vertices += scene->Objects[i]->VertexCount;
    faces += scene->Objects[i]->FaceCount;
  }
  printf("%u objects, %u vertices, %u faces, %u materials, %u lights, %u cameras, %u tracks\n",
         (unsigned)scene->ObjectCount, (unsigned)vertices, (unsigned)faces, (unsigned)scene->MaterialCount,
         (unsigned)scene->LightCount, (unsigned)scene->CameraCount, (unsigned)scene->TrackCount);
  keyframer = l3ds_result_keyframer(result);
  if (keyframer != NULL && keyframer->HasSegment) {
    printf("frames %ld to %ld\n", (long)keyframer->SegmentStart, (long)keyframer->SegmentEnd);
  }
  print_objects(result, scene);
  print_materials(result, scene);
  print_lights_and_cameras(result, scene);
  if (!print_nodes(result, scene)) printf("no memory for the geometry\n");
  if (error != 0) {
    printf("error %u: %s, %u warnings\n", (unsigned)error, l3ds_result_message(result),
           (unsigned)l3ds_result_warning_count(result));
  }
  l3ds_result_free(result);
  return error == 0 ? 0 : 1;
}
