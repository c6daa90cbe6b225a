"""Built .3DS files whose keyframer matches their stored meshes, written by a
chunk writer of the tests' own, with the vertices every tool must give back.

Stored vertices are the world at modelling time, so a file is consistent
when W(start)·T(−pivot)·X·M⁻¹ is the identity for every mesh node: the
files here choose the nodes (W, from their keys) and the pivot, then write
M = W·T(−pivot)·X with X the mirror of local x or not so that M mirrors as
the case asks. Whatever rule a tool uses, it must put every vertex back
where it is stored.

The cases: the mesh matrix mirrored or not × the keyframer mirrored or not
(a parent dummy with a scale key of (−1, 1, 1), as common exporters write
a mirrored object), each with and without a pivot; and a mesh linked to a
camera that aims at its target with a roll.
"""
import math
import struct

# The mesh: an asymmetric tetrahedron (a mirror or a misplacement shows).
VERTICES = [(3.0, 1.0, 2.0), (7.0, 1.5, 2.5), (3.5, 6.0, 3.0), (4.0, 2.0, 9.0)]
FACES = [(0, 2, 1), (0, 1, 3), (1, 2, 3), (0, 3, 2)]


def chunk(identifier, payload=b"", *children):
    body = payload + b"".join(children)
    return struct.pack("<HI", identifier, 6 + len(body)) + body


def cstr(text):
    return text.encode("latin-1") + b"\0"


def track(identifier, keys):
    """A track of keys (frame, values) without spline data."""
    body = struct.pack("<H8xI", 0, len(keys))
    for frame, values in keys:
        body += struct.pack("<IH", frame, 0) + struct.pack("<%df" % len(values), *values)
    return chunk(identifier, body)


def node(kind, ident, name, parent, tracks, pivot=None):
    parts = [chunk(0xB030, struct.pack("<H", ident)),
             chunk(0xB010, cstr(name) + struct.pack("<HHH", 0, 0, parent))]
    if pivot is not None:
        parts.append(chunk(0xB013, struct.pack("<3f", *pivot)))
    return chunk(kind, b"", *(parts + tracks))


def mesh_object(name, vertices, faces, matrix):
    """matrix: 4x4 rows (file axes); 4160 stores its columns X, Y, Z, O."""
    columns = [matrix[r][c] for c in range(4) for r in range(3)]
    return chunk(0x4000, cstr(name), chunk(
        0x4100, b"",
        chunk(0x4110, struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)),
        chunk(0x4120, struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in faces)),
        chunk(0x4160, struct.pack("<12f", *columns))))


def scene_file(editor, keyframer, end=20):
    kf = [chunk(0xB00A, struct.pack("<H", 5) + cstr("pose") + struct.pack("<I", end)),
          chunk(0xB008, struct.pack("<II", 0, end))] + keyframer
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)),
                 chunk(0x3D3D, b"", chunk(0x3D3E, struct.pack("<I", 3)), *editor), chunk(0xB000, b"", *kf))


# --- 4x4 matrices, rows, column vectors --------------------------------------

def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def point(m, p):
    return [sum(m[r][k] * p[k] for k in range(3)) + m[r][3] for r in range(3)]


def translation(t):
    return [[1, 0, 0, t[0]], [0, 1, 0, t[1]], [0, 0, 1, t[2]], [0, 0, 0, 1]]


def scaling(s):
    return [[s[0], 0, 0, 0], [0, s[1], 0, 0], [0, 0, s[2], 0], [0, 0, 0, 1]]


def rotation(axis, angle):
    """Right-handed turn by `angle` radians about `axis`."""
    n = math.sqrt(sum(a * a for a in axis))
    x, y, z = (a / n for a in axis)
    c, s, t = math.cos(angle), math.sin(angle), 1 - math.cos(angle)
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0], [0, 0, 0, 1]]


def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def invert_affine(m):
    d = det3(m)
    a = [[(m[(c + 1) % 3][(r + 1) % 3] * m[(c + 2) % 3][(r + 2) % 3] -
           m[(c + 1) % 3][(r + 2) % 3] * m[(c + 2) % 3][(r + 1) % 3]) / d for c in range(3)] for r in range(3)]
    t = [-sum(a[r][k] * m[k][3] for k in range(3)) for r in range(3)]
    return [a[0] + [t[0]], a[1] + [t[1]], a[2] + [t[2]], [0, 0, 0, 1]]


MIRROR_X = scaling((-1, 1, 1))


def mirror_case(mesh_mirrors, keyframer_mirrors, pivot):
    """A dummy (scale key (−1,1,1) when the keyframer mirrors) above a mesh
    node turned by 30° about (1, 2, 3) and moved by (2, −1, 4); M chosen so
    that the stored vertices are the start pose."""
    dummy_scale = (-1.0, 1.0, 1.0) if keyframer_mirrors else (1.0, 1.0, 1.0)
    dummy_position, child_position = (1.0, 2.0, 0.5), (2.0, -1.0, 4.0)
    axis, angle = (1.0, 2.0, 3.0), math.radians(30)
    pivot_value = (0.5, -0.25, 1.0) if pivot else (0.0, 0.0, 0.0)
    # A rotation key stores the turn with its angle negated (the file's convention).
    w = mul(mul(translation(dummy_position), scaling(dummy_scale)),
            mul(translation(child_position), rotation(axis, angle)))
    m = mul(w, translation([-p for p in pivot_value]))
    if (det3(m) < 0) != mesh_mirrors:
        m = mul(m, MIRROR_X)
    name = "Part"
    editor = [mesh_object(name, VERTICES, FACES, m)]
    keyframer = [
        node(0xB002, 0, "$$$DUMMY", 0xFFFF, [track(0xB020, [(0, dummy_position)]),
                                              track(0xB021, [(0, (0.0, 1.0, 0.0, 0.0))]),
                                              track(0xB022, [(0, dummy_scale)])]),
        node(0xB002, 1, name, 0, [track(0xB020, [(0, child_position)]),
                                  track(0xB021, [(0, (-angle,) + axis)]),
                                  track(0xB022, [(0, (1.0, 1.0, 1.0))])], pivot_value if pivot else None),
    ]
    return scene_file(editor, keyframer)


def look_at_frame(position, target, roll_degrees):
    """The camera's frame (camera to world): it looks along its own −Z with +Y
    up; before roll, up is the world's +Z; a positive roll turns it clockwise
    as seen from behind (up leans to the right)."""
    f = [t - p for t, p in zip(target, position)]
    n = math.sqrt(sum(v * v for v in f))
    f = [v / n for v in f]
    up = (0.0, 0.0, 1.0)
    right = [f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]]
    n = math.sqrt(sum(v * v for v in right))
    right = [v / n for v in right]
    true_up = [right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2], right[0] * f[1] - right[1] * f[0]]
    c, s = math.cos(math.radians(roll_degrees)), math.sin(math.radians(roll_degrees))
    x = [r * c - u * s for r, u in zip(right, true_up)]
    y = [u * c + r * s for r, u in zip(right, true_up)]
    z = [-v for v in f]
    return [[x[0], y[0], z[0], position[0]], [x[1], y[1], z[1], position[1]], [x[2], y[2], z[2], position[2]],
            [0, 0, 0, 1]]


CAMERA_POSITION, CAMERA_TARGET, CAMERA_ROLL = (40.0, -30.0, 20.0), (0.0, 0.0, 5.0), 25.0


def camera_case():
    """A mesh linked to a camera that aims at its target with a roll of 25°:
    the mesh hangs 12 units in front of the lens, turned by 40° about z."""
    child_position, axis, angle = (1.0, 2.0, -12.0), (0.0, 0.0, 1.0), math.radians(40)
    w = mul(look_at_frame(CAMERA_POSITION, CAMERA_TARGET, CAMERA_ROLL),
            mul(translation(child_position), rotation(axis, angle)))
    camera = chunk(0x4000, cstr("Cam"), chunk(0x4700, struct.pack("<8f", *(CAMERA_POSITION + CAMERA_TARGET),
                                                                        CAMERA_ROLL, 35.0)))
    editor = [camera, mesh_object("Held", VERTICES, FACES, w)]
    keyframer = [
        node(0xB003, 0, "Cam", 0xFFFF, [track(0xB020, [(0, CAMERA_POSITION)]), track(0xB023, [(0, (60.0,))]),
                                        track(0xB024, [(0, (CAMERA_ROLL,))])]),
        node(0xB004, 1, "Cam", 0xFFFF, [track(0xB020, [(0, CAMERA_TARGET)])]),
        node(0xB002, 2, "Held", 0, [track(0xB020, [(0, child_position)]),
                                    track(0xB021, [(0, (-angle,) + axis)]),
                                    track(0xB022, [(0, (1.0, 1.0, 1.0))])]),
    ]
    return scene_file(editor, keyframer)


def cases():
    """(file name, bytes): every mirror combination with and without a pivot, and the camera case."""
    out = []
    for mesh_mirrors in (False, True):
        for keyframer_mirrors in (False, True):
            for pivot in (False, True):
                name = "mirror_m%d_k%d_p%d.3ds" % (mesh_mirrors, keyframer_mirrors, pivot)
                out.append((name, mirror_case(mesh_mirrors, keyframer_mirrors, pivot)))
    out.append(("camera_linked.3ds", camera_case()))
    return out


def write_all(folder):
    import os
    paths = []
    for name, data in cases():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths
