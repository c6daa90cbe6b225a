// Writes the fuzzing seeds: well-formed scenes that together touch every
// chunk of the catalogue, the hostile files of the hostile-case test, and
// some prefixes of the sample scene; optionally a libFuzzer dictionary of the
// chunk identifiers.
//
//   fuzz_seeds <corpus directory> [<dictionary file>]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostile_files.h"
#include "sample_scenes.h"

namespace {

void Write(const std::filesystem::path& path, const test3ds::FileBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// "\xLL\xHH": a 16-bit value as the file holds it.
std::string DictionaryWord(uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "\"\\x%02X\\x%02X\"", value & 0xFF, value >> 8);
  return text;
}

void WriteDictionary(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::trunc);
  for (uint16_t id : test3ds::CatalogueIds()) out << DictionaryWord(id) << "\n";
  for (uint16_t value : {0xFFFF, 0x001F, 0x0006}) out << DictionaryWord(value) << "\n";
  out << "\"\\x06\\x00\\x00\\x00\"\n\"\\xFF\\xFF\\xFF\\xFF\"\n\"\\x00\\x00\\x80\\x3F\"\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus directory> [<dictionary file>]\n");
    return 2;
  }
  std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir);
  size_t count = 0;
  for (const test3ds::NamedFile& file : test3ds::HostileFiles()) {
    Write(dir / (file.Name + ".3ds"), file.Bytes);
    ++count;
  }
  // The README's scene: several meshes, materials and tracks side by side.
  Write(dir / "SampleScene.3ds", test3ds::SampleScene());
  ++count;
  test3ds::FileBytes sample = test3ds::SampleBoxScene();
  for (size_t cut = 7; cut < sample.size(); cut += 97) {
    Write(dir / ("SampleBoxScenePrefix" + std::to_string(cut) + ".3ds"),
          test3ds::FileBytes(sample.begin(), sample.begin() + std::ptrdiff_t(cut)));
    ++count;
  }
  if (argc == 3) WriteDictionary(argv[2]);
  std::printf("wrote %zu seeds into %s\n", count, dir.c_str());
  return 0;
}
