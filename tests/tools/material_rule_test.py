#!/usr/bin/env python3
"""The tools' one material rule (tools/common/material_rule.h), one table run
against meshpeek-gltf (the material read back) and meshpeek-render (the
picture's pixels): what colour a face shows, when a texture applies (only
with mapping coordinates), what a black diffuse colour means (the ambient
colour, else grey 0.7), how transparency shows (glTF BLEND with the
opacity as alpha; render: blended over what lies behind).

Each case is a built file of one square facing the front view (−Y), its
material made of the case's chunks, and, for textures, a 2x2 blue PNG
beside it.

  material_rule_test.py --gltf TOOL --render TOOL
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pose_files import chunk, cstr  # noqa: E402
from gltf_reader import Gltf  # noqa: E402
from checks import FAILURES, check, checks_status  # noqa: E402  (the tests' counted checks)
from png_reader import rgb_at  # noqa: E402  (the tests' PNG reader)

BACKGROUND = (44, 48, 56)
BLUE = (20, 40, 230)


def colour(identifier, rgb):
    return chunk(identifier, b"", chunk(0x0011, bytes(rgb)))


def percent(identifier, value):
    return chunk(identifier, b"", chunk(0x0030, struct.pack("<H", value)))


TEXTURE = chunk(0xA200, b"", chunk(0x0030, struct.pack("<H", 100)), chunk(0xA300, cstr("BLUE.PNG")))

# name, material chunks, mapped, expected: (sRGB colour 0..255, texture shown, opacity)
CASES = [
    ("diffuse", [colour(0xA020, (200, 40, 20))], True, ((200, 40, 20), False, 1.0)),
    ("black diffuse takes the ambient", [colour(0xA010, (30, 160, 40)), colour(0xA020, (0, 0, 0))], True,
     ((30, 160, 40), False, 1.0)),
    ("black diffuse and ambient: grey", [colour(0xA010, (0, 0, 0)), colour(0xA020, (0, 0, 0))], True,
     ((178.5, 178.5, 178.5), False, 1.0)),
    ("texture on a mapped object", [colour(0xA020, (200, 40, 20)), TEXTURE], True, (BLUE, True, 1.0)),
    ("texture without mapping coordinates", [colour(0xA020, (200, 40, 20)), TEXTURE], False,
     ((200, 40, 20), False, 1.0)),
    ("half transparent", [colour(0xA020, (200, 40, 20)), percent(0xA050, 50)], True, ((200, 40, 20), False, 0.5)),
]


def square_file(material_chunks, mapped):
    vertices = [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1)]
    faces = [(0, 1, 2), (0, 2, 3)]  # counter-clockwise seen from −Y
    mesh = [chunk(0x4110, struct.pack("<H", 4) + b"".join(struct.pack("<3f", *v) for v in vertices)),
            chunk(0x4120, struct.pack("<H", 2) + b"".join(struct.pack("<4H", *f, 7) for f in faces),
                  chunk(0x4130, cstr("Paint") + struct.pack("<3H", 2, 0, 1)))]
    if mapped:
        mesh.insert(1, chunk(0x4140, struct.pack("<H", 4) + struct.pack("<8f", 0, 0, 1, 0, 1, 1, 0, 1)))
    material = chunk(0xAFFF, b"", chunk(0xA000, cstr("Paint")), *material_chunks)
    editor = chunk(0x3D3D, b"", chunk(0x3D3E, struct.pack("<I", 3)), material,
                   chunk(0x4000, cstr("Square"), chunk(0x4100, b"", *mesh)))
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)), editor)


def png(width, height, rgb):
    def part(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + part(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            part(b"IDAT", zlib.compress(rows)) + part(b"IEND", b""))


def linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def test_gltf(tool, path, name, mapped, expected):
    rgb, textured, opacity = expected
    out = path + ".glb"
    result = subprocess.run([tool, "--quiet", path, "-o", out], capture_output=True, text=True)
    if not check(result.returncode == 0, "glTF, %s: exit %d: %s" % (name, result.returncode, result.stderr)):
        return
    document = Gltf(out).json
    primitive = document["meshes"][0]["primitives"][0]
    material = document["materials"][primitive["material"]]
    pbr = material.get("pbrMetallicRoughness", {})
    factor = pbr.get("baseColorFactor", [1, 1, 1, 1])
    shows_texture = "baseColorTexture" in pbr
    check(shows_texture == textured, "glTF, %s: texture shown %s, expected %s" % (name, shows_texture, textured))
    has_coordinates = "TEXCOORD_0" in primitive["attributes"]
    check(has_coordinates if textured else not (has_coordinates and not mapped),
          "glTF, %s: TEXCOORD_0 where the texture applies, none on an object without mapping" % name)
    if not textured:
        want = [linear(c) for c in rgb]
        check(all(abs(a - b) < 2e-3 for a, b in zip(factor[:3], want)),
              "glTF, %s: baseColorFactor %s, expected %s" % (name, factor[:3], want))
    check(abs(factor[3] - opacity) < 1e-6, "glTF, %s: alpha %s, expected %s" % (name, factor[3], opacity))
    check((material.get("alphaMode", "OPAQUE") == "BLEND") == (opacity < 1),
          "glTF, %s: alphaMode %s" % (name, material.get("alphaMode", "OPAQUE")))


def test_render(tool, path, name, expected, opaque_pixel):
    rgb, textured, opacity = expected
    out = path + ".png"
    result = subprocess.run([tool, "--view", "front", "--size", "32x32", path, "-o", out], capture_output=True, text=True)
    if not check(result.returncode == 0, "render, %s: exit %d: %s" % (name, result.returncode, result.stderr)):
        return None
    pixel = rgb_at(open(out, "rb").read(), 16, 16)
    if opacity < 1:
        # Blended over the background by the opacity: the opaque face's pixel and the background mixed.
        want = [BACKGROUND[k] * (1 - opacity) + opaque_pixel[k] * opacity for k in range(3)]
        check(all(abs(a - b) <= 2 for a, b in zip(pixel, want)), "render, %s: %s, expected %s" % (name, pixel, want))
        return pixel
    # Lit by one light: the pixel is the colour times one intensity, so its channels keep the colour's ratios.
    top = max(rgb)
    scale = max(pixel) / top
    want = [c * scale for c in rgb]
    check(all(abs(a - b) <= 3 for a, b in zip(pixel, want)), "render, %s: %s, expected the hue of %s" % (name, pixel, rgb))
    return pixel


def test_render_textures_folder(tool, work):
    """meshpeek-render --textures DIR, as meshpeek-gltf's: a map that is not beside the file is found in DIR."""
    alone = os.path.join(work, "alone")
    maps = os.path.join(work, "maps")
    os.makedirs(alone)
    os.makedirs(maps)
    path = os.path.join(alone, "square.3ds")
    with open(path, "wb") as f:
        f.write(square_file([colour(0xA020, (200, 40, 20)), TEXTURE], True))
    with open(os.path.join(maps, "BLUE.PNG"), "wb") as f:
        f.write(png(2, 2, BLUE))
    for extra, hue in (([], (200, 40, 20)), (["--textures", maps], BLUE)):
        out = path + ".png"
        result = subprocess.run([tool, "--view", "front", "--size", "32x32", path, "-o", out] + extra,
                                capture_output=True, text=True)
        pixel = rgb_at(open(out, "rb").read(), 16, 16)
        scale = max(pixel) / max(hue)
        check(result.returncode == 0 and all(abs(p - c * scale) <= 3 for p, c in zip(pixel, hue)),
              "render %s: %s, expected the hue of %s (%s)" % (" ".join(extra) or "without --textures", pixel, hue,
                                                              result.stderr.strip()))
        check(("not found" in result.stderr) == (not extra), "render %s: the warning: %s" % (extra, result.stderr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gltf")
    parser.add_argument("--render")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="meshpeek-material-") as work:
        with open(os.path.join(work, "BLUE.PNG"), "wb") as f:
            f.write(png(2, 2, BLUE))
        opaque_pixel = None
        for i, (name, parts, mapped, expected) in enumerate(CASES):
            path = os.path.join(work, "case%d.3ds" % i)
            with open(path, "wb") as f:
                f.write(square_file(parts, mapped))
            if args.gltf:
                test_gltf(args.gltf, path, name, mapped, expected)
            if args.render:
                pixel = test_render(args.render, path, name, expected, opaque_pixel)
                if name == "diffuse":
                    opaque_pixel = pixel
        if args.render:
            test_render_textures_folder(args.render, work)
    return checks_status()


if __name__ == "__main__":
    sys.exit(main())
