// The whole reading of the real files under /usr/share/assimp/models/3DS,
// compared value by value with what a small scanner of this test finds in the
// files' bytes: every material's diffuse and specular colour, shininess and
// transparency, every face's smoothing group, every light and camera value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "whole_harness.h"

using namespace test3ds;

namespace {

// Reads each .3ds file in this folder twice, once with a small independent scanner and once with
// LoadWhole, and compares the results entry by entry. Scan walks the chunk tree through Children
// and collects materials, smoothing, lights and cameras into Expected in file order. LoadWhole
// must deliver the same entries in the same order, since they are matched by index. The scanner
// relies on well-formed input and shares no parsing code with the reader, so an error in one is
// not repeated by the other.
const char* const kFolder = "/usr/share/assimp/models/3DS";

// --- the scanner: a plain recursive reading of well-formed files -----------

struct Chunk3 {
  uint16_t Id;
  // Both are offsets into the whole file, End being one past the last byte, so a chunk can be
  // scanned further without copying it.
  size_t Body, End;  // payload start, end
};

// Little-endian: the bytes 34 12 give 0x1234. Both bytes must lie inside the file, as the index is
// not checked.
uint16_t U16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
// The upper half is made unsigned before the shift; as a plain int a set top bit would be moved
// into the sign.
uint32_t U32(const std::vector<uint8_t>& f, size_t at) { return U16(f, at) | uint32_t(U16(f, at + 2)) << 16; }
// The bits are copied with memcpy, because reading an integer through a float pointer is undefined
// behaviour.
float F32(const std::vector<uint8_t>& f, size_t at) {
  uint32_t bits = U32(f, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Lists the chunks directly inside a range without going deeper. The stored length includes the
// 6-byte header, so a chunk at 100 with length 20 has Body 106 and End 120, and the next one
// starts at 120.
std::vector<Chunk3> Children(const std::vector<uint8_t>& f, size_t from, size_t end) {
  std::vector<Chunk3> out;
  while (from + 6 <= end) {
    uint32_t length = U32(f, from + 2);
    // A length below 6 can't cover its own header, and 0 would keep the loop on the same spot for
    // good.
    if (length < 6 || from + length > end) break;
    out.push_back({U16(f, from), from + 6, from + length});
    from += length;
  }
  return out;
}

// Object blocks start with a zero-terminated name and their chunks follow it. With "Box" at offset
// 10 the zero is at 13 and the result is 14.
size_t AfterName(const std::vector<uint8_t>& f, size_t at) {
  while (f[at] != 0) ++at;
  return at + 1;
}

// Entries follow file order. Zeros and false stand for what a file doesn't contain, and they have
// to equal the reader's own defaults for the comparison to hold.
struct Expected {
  struct Mat {
    float Diffuse[3] = {}, Specular[3] = {};
    bool HasDiffuse = false, HasSpecular = false;
    float Shininess = 0, Transparency = 0;
  };
  std::vector<Mat> Materials;
  std::vector<std::vector<uint32_t>> Smoothing;  // per mesh
  struct Lamp {
    float Position[3], Color[3];
    bool Spot = false;
    float Hotspot = 0, Falloff = 0;
  };
  std::vector<Lamp> Lights;
  struct Cam {
    float Lens;
    bool Ranges = false;
    float Near = 0, Far = 0;
  };
  std::vector<Cam> Cameras;
};

// The first 0011 (bytes) or 0010 (floats) of a colour container.
bool FirstPlainColor(const std::vector<uint8_t>& f, const Chunk3& container, float (&rgb)[3]) {
  for (const Chunk3& c : Children(f, container.Body, container.End)) {
    if (c.Id == 0x0011) {
      for (int i = 0; i < 3; ++i) rgb[i] = f[c.Body + i] / 255.0f;
      return true;
    }
    if (c.Id == 0x0010) {
      for (int i = 0; i < 3; ++i) rgb[i] = F32(f, c.Body + 4 * i);
      return true;
    }
  }
  return false;
}

// The first value of either form decides. A word of 25 gives 0.25, a float is taken as it is, and
// a container without either gives 0.
float Percent(const std::vector<uint8_t>& f, const Chunk3& container) {
  for (const Chunk3& c : Children(f, container.Body, container.End)) {
    if (c.Id == 0x0030) return U16(f, c.Body) / 100.0f;
    if (c.Id == 0x0031) return F32(f, c.Body);
  }
  return 0;
}

// Adds one entry per mesh even when it stays empty, so that the indexes keep matching the reader's
// objects.
void ScanMesh(const std::vector<uint8_t>& f, const Chunk3& mesh, Expected& e) {
  std::vector<uint32_t> groups;
  for (const Chunk3& c : Children(f, mesh.Body, mesh.End)) {
    if (c.Id != 0x4120) continue;
    // A later face list starts over, so the last one decides.
    groups.clear();
    const uint16_t faces = U16(f, c.Body);
    // The sub-chunks begin after the 2-byte count and 8 bytes per face: 12 faces put them at 2 +
    // 96 = 98 bytes into the body.
    for (const Chunk3& s : Children(f, c.Body + 2 + 8 * faces, c.End))
      if (s.Id == 0x4150)
        for (uint16_t i = 0; i < faces; ++i) groups.push_back(U32(f, s.Body + 4 * i));
  }
  e.Smoothing.push_back(groups);
}

void Scan(const std::vector<uint8_t>& f, Expected& e) {
  for (const Chunk3& main : Children(f, 0, f.size())) {
    for (const Chunk3& editor : Children(f, main.Body, main.End)) {
      // Leaves out the keyframer and the other top-level chunks.
      if (editor.Id != 0x3D3D) continue;
      for (const Chunk3& c : Children(f, editor.Body, editor.End)) {
        if (c.Id == 0xAFFF) {
          Expected::Mat m;
          for (const Chunk3& p : Children(f, c.Body, c.End)) {
            if (p.Id == 0xA020) m.HasDiffuse = FirstPlainColor(f, p, m.Diffuse);
            if (p.Id == 0xA030) m.HasSpecular = FirstPlainColor(f, p, m.Specular);
            if (p.Id == 0xA040) m.Shininess = Percent(f, p);
            if (p.Id == 0xA050) m.Transparency = Percent(f, p);
          }
          e.Materials.push_back(m);
        }
        if (c.Id != 0x4000) continue;
        for (const Chunk3& o : Children(f, AfterName(f, c.Body), c.End)) {
          if (o.Id == 0x4100) ScanMesh(f, o, e);
          if (o.Id == 0x4600) {
            // The empty braces matter: Position and Color have no initialisers of their own, and a
            // light without a colour chunk must compare as black.
            Expected::Lamp lamp = {};
            for (int i = 0; i < 3; ++i) lamp.Position[i] = F32(f, o.Body + 4 * i);
            for (const Chunk3& s : Children(f, o.Body + 12, o.End)) {
              if (s.Id == 0x0010)
                for (int i = 0; i < 3; ++i) lamp.Color[i] = F32(f, s.Body + 4 * i);
              if (s.Id == 0x4610) {
                lamp.Spot = true;
                // The target takes the first 12 bytes of the spot chunk, then come hotspot and
                // falloff.
                lamp.Hotspot = F32(f, s.Body + 12);
                lamp.Falloff = F32(f, s.Body + 16);
              }
            }
            e.Lights.push_back(lamp);
          }
          if (o.Id == 0x4700) {
            Expected::Cam cam = {};
            // The lens is the last of eight floats, at 7 * 4 = 28, and the sub-chunks start at 32.
            cam.Lens = F32(f, o.Body + 28);
            for (const Chunk3& s : Children(f, o.Body + 32, o.End))
              if (s.Id == 0x4720) cam.Ranges = true, cam.Near = F32(f, s.Body), cam.Far = F32(f, s.Body + 4);
            e.Cameras.push_back(cam);
          }
        }
      }
    }
  }
}

// With the error code a missing folder gives an empty list instead of an exception, and the test
// can then fail with a readable message.
std::vector<std::string> RealFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kFolder, error)) {
    std::string ext = entry.path().extension().string();
    // The unsigned parameter keeps tolower defined for bytes above 127. Lowercasing lets .3DS and
    // .3ds both match.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (entry.is_regular_file() && ext == ".3ds") names.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes the runs comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Stream-buffer iterators deliver the raw bytes, whitespace included. A file that can't be opened
// gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(WholeRealFiles, EveryValueAsTheBytesSayIt) {
  const std::vector<std::string> files = RealFiles();
  ASSERT_FALSE(files.empty()) << "install assimp-testmodels";
  size_t materials = 0, faces = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> file = Bytes(path);
    Expected e;
    Scan(file, e);
    auto load = LoadWhole(file);
    ASSERT_NE(load->Whole, nullptr);
    const meshpeek::WholeScene& w = *load->Whole;
    EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
    // The counts are asserted before the loops, because both lists are indexed together. A
    // mismatch ends the test at this file.
    ASSERT_EQ(w.MaterialCount, e.Materials.size());
    ASSERT_EQ(w.MaterialCount, load->Load.Scene->MaterialCount);
    for (size_t i = 0; i < e.Materials.size(); ++i) {
      const meshpeek::WholeMaterial& m = w.Materials[i];
      EXPECT_EQ(m.Diffuse.Present, e.Materials[i].HasDiffuse);
      EXPECT_EQ(m.Specular.Present, e.Materials[i].HasSpecular);
      for (int k = 0; k < 3; ++k) {
        // Compared exactly, without a tolerance: the scanner divides bytes by 255.0f and words by
        // 100.0f, and the reader has to arrive at the very same floats.
        EXPECT_EQ(m.Diffuse.Rgb[k], e.Materials[i].Diffuse[k]);
        EXPECT_EQ(m.Specular.Rgb[k], e.Materials[i].Specular[k]);
      }
      EXPECT_EQ(m.Shininess.Fraction, e.Materials[i].Shininess);
      EXPECT_EQ(m.Transparency.Fraction, e.Materials[i].Transparency);
      ++materials;
    }
    ASSERT_EQ(w.ObjectCount, e.Smoothing.size());
    for (size_t i = 0; i < e.Smoothing.size(); ++i) {
      ASSERT_EQ(w.Objects[i].SmoothingGroupCount, e.Smoothing[i].size()) << i;
      for (size_t k = 0; k < e.Smoothing[i].size(); ++k) EXPECT_EQ(w.Objects[i].SmoothingGroups[k], e.Smoothing[i][k]);
      faces += e.Smoothing[i].size();
    }
    ASSERT_EQ(w.LightCount, e.Lights.size());
    for (size_t i = 0; i < e.Lights.size(); ++i) {
      const meshpeek::WholeLight& light = w.Lights[i];
      EXPECT_EQ(light.Position.X, e.Lights[i].Position[0]);
      // Position in Expected is in file order, while the reader has exchanged Y and Z.
      EXPECT_EQ(light.Position.Z, e.Lights[i].Position[1]);
      EXPECT_EQ(light.Position.Y, e.Lights[i].Position[2]);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(light.Color.Rgb[k], e.Lights[i].Color[k]);
      EXPECT_EQ(light.IsSpot, e.Lights[i].Spot);
      // A light that isn't a spot has 0 here on both sides.
      EXPECT_EQ(light.Spot.Hotspot, e.Lights[i].Hotspot);
      EXPECT_EQ(light.Spot.Falloff, e.Lights[i].Falloff);
    }
    ASSERT_EQ(w.CameraCount, e.Cameras.size());
    for (size_t i = 0; i < e.Cameras.size(); ++i) {
      EXPECT_EQ(w.Cameras[i].Lens, e.Cameras[i].Lens);
      EXPECT_EQ(w.Cameras[i].HasRanges, e.Cameras[i].Ranges);
      EXPECT_EQ(w.Cameras[i].Near, e.Cameras[i].Near);
      EXPECT_EQ(w.Cameras[i].Far, e.Cameras[i].Far);
    }
  }
  // Lower limits against a run in which the loops had nothing to compare and passed for that
  // reason.
  EXPECT_GT(materials, 5u);
  EXPECT_GT(faces, 50u);
}

}  // namespace
