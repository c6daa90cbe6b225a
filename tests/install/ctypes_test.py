#!/usr/bin/env python3
"""The shared library through Python's ctypes alone (no compiled module): the
C interface's functions and records, declared here from loader3ds_c.h.

  ctypes_test.py LIBRARY SAMPLES_DIR

The values are those of samples/box.3ds, worked out from the chunks that
tests/support/sample_scenes.cpp writes: one 8-vertex, 12-face box, one
material "Red", a camera, a light and three keyframer nodes.
"""
import ctypes
import os
import sys
import unittest

NAME = ctypes.c_char * 33
u16, u32, f32 = ctypes.c_uint16, ctypes.c_uint32, ctypes.c_float


class Vertex(ctypes.Structure):
    _fields_ = [("X", f32), ("Y", f32), ("Z", f32), ("U", f32), ("V", f32)]


class MeshObject(ctypes.Structure):
    pass


MeshObject._fields_ = [("Next", ctypes.POINTER(MeshObject)), ("Name", NAME), ("VertexCount", u16),
                       ("Vertices", ctypes.POINTER(Vertex)), ("FaceCount", u16), ("Faces", ctypes.c_void_p),
                       ("Rotation", (f32 * 3) * 3), ("Translation", f32 * 3), ("Visible", ctypes.c_bool),
                       ("TrackIndex", u16)]


class Material(ctypes.Structure):
    pass


Material._fields_ = [("Next", ctypes.POINTER(Material)), ("Name", NAME), ("AmbientColor", ctypes.c_uint8 * 4),
                     ("TextureFile", ctypes.c_char * 13), ("TextureAmount", u16)]


def kind(count, record):
    return [(count, u16), (record + "s", ctypes.c_void_p), ("First" + record, ctypes.c_void_p)]


class Scene(ctypes.Structure):
    _fields_ = ([("MemoryUsed", u32), ("ObjectCount", u16), ("Objects", ctypes.POINTER(ctypes.POINTER(MeshObject))),
                 ("FirstObject", ctypes.c_void_p)] + kind("CameraCount", "Camera") + kind("LightCount", "Light")
                + [("MaterialCount", u16), ("Materials", ctypes.POINTER(ctypes.POINTER(Material))),
                   ("FirstMaterial", ctypes.c_void_p), ("FrameCount", u16), ("StartFrame", u16), ("EndFrame", u16)]
                + kind("TrackCount", "Track"))


class LoadOptions(ctypes.Structure):
    _fields_ = [("LogPath", ctypes.c_char_p), ("LogCallback", ctypes.c_void_p), ("LogCallbackContext", ctypes.c_void_p),
                ("MemoryLimit", ctypes.c_uint64), ("WholeScene", ctypes.c_bool), ("SourceName", ctypes.c_char_p),
                ("Reserved", ctypes.c_uint64 * 8)]


class Vec3d(ctypes.Structure):
    _fields_ = [("X", ctypes.c_double), ("Y", ctypes.c_double), ("Z", ctypes.c_double)]


class Matrix4(ctypes.Structure):
    _fields_ = [("M", (ctypes.c_double * 4) * 4)]


def declare(lib):
    result = ctypes.c_void_p
    signatures = {
        "l3ds_load_file": (result, [ctypes.c_char_p, ctypes.POINTER(LoadOptions)]),
        "l3ds_load_memory": (result, [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(LoadOptions)]),
        "l3ds_result_error": (u32, [result]),
        "l3ds_result_message": (ctypes.c_char_p, [result]),
        "l3ds_result_scene": (ctypes.POINTER(Scene), [result]),
        "l3ds_result_warning_count": (u32, [result]),
        "l3ds_result_free": (None, [result]),
        "l3ds_error_text": (ctypes.c_char_p, [u32]),
        "l3ds_object_corner_normals": (ctypes.c_bool, [result, u32, ctypes.POINTER(Vec3d), ctypes.c_size_t]),
        "l3ds_geometry_prepare": (ctypes.c_void_p, [result]),
        "l3ds_geometry_free": (None, [ctypes.c_void_p]),
        "l3ds_geometry_node_count": (u32, [ctypes.c_void_p]),
        "l3ds_geometry_world_matrices": (ctypes.c_bool, [ctypes.c_void_p, ctypes.c_double, ctypes.POINTER(Matrix4),
                                                         ctypes.c_size_t]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = restype, argtypes
    return lib


LIB = None
SAMPLES = None


class CtypesTest(unittest.TestCase):
    def load(self, path, whole=False):
        options = LoadOptions()
        options.WholeScene = whole
        result = LIB.l3ds_load_file(path.encode(), ctypes.byref(options))
        self.assertIsNotNone(result)
        self.addCleanup(LIB.l3ds_result_free, result)
        return result

    def test_box_counts_names_and_a_vertex(self):
        result = self.load(os.path.join(SAMPLES, "box.3ds"))
        self.assertEqual(LIB.l3ds_result_error(result), 0)
        self.assertEqual(LIB.l3ds_result_message(result), b"")
        scene = LIB.l3ds_result_scene(result).contents
        counts = (scene.ObjectCount, scene.MaterialCount, scene.CameraCount, scene.LightCount, scene.TrackCount)
        self.assertEqual(counts, (1, 1, 1, 1, 3))
        self.assertEqual((scene.StartFrame, scene.EndFrame), (0, 30))
        box = scene.Objects[0].contents
        self.assertEqual((box.Name, box.VertexCount, box.FaceCount), (b"Box", 8, 12))
        # The file's corner (1, 1, 0), stored with its second value in Z.
        vertex = box.Vertices[2]
        self.assertEqual((vertex.X, vertex.Y, vertex.Z, vertex.U, vertex.V), (1, 0, 1, 1, 1))
        red = scene.Materials[0].contents
        self.assertEqual((red.Name, list(red.AmbientColor[:3]), red.TextureFile), (b"Red", [255, 0, 0], b"RED.BMP"))

    def test_missing_file_has_code_2_and_its_text(self):
        result = self.load(os.path.join(SAMPLES, "no-such-file.3ds"))
        self.assertEqual(LIB.l3ds_result_error(result), 2)
        self.assertEqual(LIB.l3ds_result_message(result), b"Can't open .3DS file!")
        self.assertFalse(LIB.l3ds_result_scene(result))
        self.assertEqual(LIB.l3ds_error_text(2), b"Can't open .3DS file!")

    def test_cut_buffer_is_damaged_with_warnings(self):
        with open(os.path.join(SAMPLES, "box.3ds"), "rb") as f:
            data = f.read()[:700]
        result = LIB.l3ds_load_memory(data, len(data), None)
        self.addCleanup(LIB.l3ds_result_free, result)
        self.assertEqual(LIB.l3ds_result_error(result), 6)
        self.assertGreater(LIB.l3ds_result_warning_count(result), 0)
        self.assertTrue(LIB.l3ds_result_scene(result))

    def test_geometry_normals_and_world_matrices(self):
        result = self.load(os.path.join(SAMPLES, "box.3ds"), whole=True)
        normals = (Vec3d * 36)()
        self.assertTrue(LIB.l3ds_object_corner_normals(result, 0, normals, 36))
        # Face 0 runs (0,0,0), (1,1,0), (1,0,0): it faces down.
        self.assertEqual([(n.X, n.Y, n.Z) for n in normals[:3]], [(0, 0, -1)] * 3)
        geometry = LIB.l3ds_geometry_prepare(result)
        self.addCleanup(LIB.l3ds_geometry_free, geometry)
        self.assertEqual(LIB.l3ds_geometry_node_count(geometry), 3)
        world = (Matrix4 * 3)()
        self.assertTrue(LIB.l3ds_geometry_world_matrices(geometry, 30.0, world, 3))
        # The box's node at frame 30: its second position key, (10, 0, 0).
        self.assertEqual([round(world[0].M[row][3], 6) for row in range(3)], [10, 0, 0])


if __name__ == "__main__":
    LIB = declare(ctypes.CDLL(sys.argv[1]))
    SAMPLES = sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
