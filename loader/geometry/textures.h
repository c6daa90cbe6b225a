// Finding the image files that materials name.
//
// A .3DS file names a map by a bare DOS-era file name (often upper case, at
// most 8 + 3 characters), while the files on disk may differ in case or carry
// the long name whose short form the file stores. The lookup tries, in each
// directory in turn (the .3DS file's own first, then the caller's), the name
// as given; then, in each directory, a case-insensitive match; then, in
// each directory, a file whose short 8.3 form the name is.
//
// Header usable from C++11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../loader3ds_export.h"
#include "../scene/scene3ds.h"
#include "../whole/whole_scene.h"

namespace l3ds {

enum TextureMatch : uint8_t {
  kTextureNotFound = 0,
  kTextureExactName = 1,       // a file of exactly that name
  kTextureOtherCase = 2,       // a file whose name equals it but for ASCII case
  kTextureShortName = 3,       // a file whose 8.3 short form it is
};

struct TextureLookup {
  std::string MapName;  // as the material gives it
  std::string Path;     // the file found (directory joined with its name); empty when none
  TextureMatch Match;
};

// The short 8.3 forms a long file name `name` may have been given, upper case:
// the name cut to 8 + 3 characters (spaces and characters DOS refuses
// removed, every dot but the last removed), and the numbered form: the first
// 6 characters, "~", `number`, the extension cut to 3. A name that already
// is a valid 8.3 name has only itself (upper case).
L3DS_API std::vector<std::string> ShortNameForms(const std::string& name, unsigned number);

// Looks for the file of map `mapName` (a path part before the last '/' or
// '\' is dropped) in the directory of `modelPath` (the .3DS file; "" for the
// current directory) and then in `directories`, by exact name, then
// case-insensitively, then by 8.3 form (see the top of this file; the
// numbered form ~N counts the long names of one 6-character stem and
// extension in byte order of their names, from 1). Among several files of
// one pass in one directory, the first in byte order. Reads directory
// listings only; never throws.
L3DS_API TextureLookup FindTextureFile(const std::string& mapName, const std::string& modelPath,
                                       const std::vector<std::string>& directories);

struct MaterialTexture {
  int Material;  // index into Scene::Materials
  int Map;       // index into the whole scene's WholeMaterial::Maps; -1 for the scene's TextureFile
  TextureLookup Lookup;
};

// Looks up every map file the materials name: with `whole`, each map or mask
// block of each material that names a file (full names); without it, each
// material's TextureFile (cut to 12 characters; the scene's "$DUMMY$", which
// stands for an empty name, names no file). Maps without a name are skipped.
// In material order, then map order. Those not found have Match kTextureNotFound and an empty Path.
L3DS_API std::vector<MaterialTexture> ResolveSceneTextures(const Scene& scene, const WholeScene* whole,
                                                           const std::string& modelPath,
                                                           const std::vector<std::string>& directories);

}  // namespace l3ds
