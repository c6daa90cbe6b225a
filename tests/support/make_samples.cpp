// Writes the sample scenes that the project ships: make_samples <folder>.
#include <string>

#include "load_harness.h"
#include "sample_scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  test3ds::WriteFile(std::string(argv[1]) + "/box.3ds", test3ds::SampleBoxScene());
  test3ds::WriteFile(std::string(argv[1]) + "/scene.3ds", test3ds::SampleScene());
  test3ds::WriteFile(std::string(argv[1]) + "/WAVES.BMP", test3ds::SampleWavesTexture());
  return 0;
}
