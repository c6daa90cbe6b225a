// Sets of files that tests load over and over: the shipped samples, the real
// files of Debian's assimp-testmodels package, and damaged files made from
// the sample and the hostile builders.
#pragma once

#include <string>
#include <vector>

#include "hostile_files.h"

namespace test3ds {

// The hostile collection (HostileFiles) and prefixes of the sample scene cut
// every `step` bytes.
std::vector<NamedFile> DamagedAndSampleFiles(size_t step);

// The .3DS files under /usr/share/assimp/models/3DS (none when the package
// is missing) and the samples shipped in samples/.
std::vector<NamedFile> RealAndShippedFiles();

}  // namespace test3ds
