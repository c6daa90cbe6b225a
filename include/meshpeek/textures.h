// Finding the image files that materials name.
//
// A .3DS file names a map by a bare DOS-era file name (often upper case, at
// most 8 + 3 characters), while the files on disk may differ in case or carry
// the long name whose short form the file stores. The lookup tries, in each
// directory in turn (the .3DS file's own first, then the caller's), the name
// as given; then, in each directory, a case-insensitive match; then, in
// each directory, a file whose short 8.3 form the name is.
//
// The model and its folder are untrusted, and so is every name they hold.
// A map is looked for only in the allowed folders (the model's own and the
// caller's), by its base name: a path part before it, "..", and a leading
// "/" lead nowhere. Only regular files are candidates; a symbolic link is
// one only when it leads to a regular file, and by default only when that
// file lies inside one of the allowed folders (see TextureLinks). Each
// folder is listed once into a TextureIndex, which every lookup then reads.
//
// Header usable from C++11.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "export.h"
#include "scene3ds.h"
#include "details.h"

namespace meshpeek {

enum TextureMatch : uint8_t {
  kTextureNotFound = 0,
  kTextureExactName = 1,       // a file of exactly that name
  kTextureOtherCase = 2,       // a file whose name equals it but for ASCII case
  kTextureShortName = 3,       // a file whose 8.3 short form it is
  kTextureRefused = 4,         // only a symbolic link leading outside the allowed folders matches
};

struct TextureLookup {
  std::string MapName;  // as the material gives it
  std::string Path;     // the file found (directory joined with its name); empty when none
  TextureMatch Match;
  // What to open: Path for a plain file, the link's resolved target for a
  // link; empty when none. With kTextureRefused, Path is the link and this
  // is empty.
  std::string File;
  std::string Refusal;  // with kTextureRefused: why, in one line of English
};

// Which symbolic links in the allowed folders count as files.
enum TextureLinks : uint8_t {
  kLinksInsideFolders = 0,  // those whose target is a regular file inside an allowed folder (default)
  kLinksAnywhere = 1,       // those whose target is any regular file (the user trusts the folder)
};

struct TextureLookupOptions {
  std::vector<std::string> Directories;  // looked in after the model's folder, in this order
  TextureLinks Links;
  TextureLookupOptions() : Links(kLinksInsideFolders) {}
};

// One allowed folder as listed: its candidate files in byte order of their
// names, and the first of them (position in Files) under each key of each
// pass, for the usable files and for the refused links apart.
struct TextureFolder {
  std::string Path;                  // as given ("" for the current directory)
  std::vector<std::string> Files;    // names of the candidates, in byte order
  std::vector<std::string> Targets;  // beside Files: what to open (empty for a refused link)
  std::vector<std::unordered_map<std::string, size_t> > Usable;   // per pass - 1: key to the first usable file
  std::vector<std::unordered_map<std::string, size_t> > Refused;  // per pass - 1: key to the first refused link
};

// The allowed folders of one model, each listed once.
struct TextureIndex {
  std::vector<TextureFolder> Folders;  // the model's folder first, then the caller's
  unsigned Listings;                   // directory listings made to build it (one per folder)
  TextureIndex() : Listings(0) {}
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

// Lists the folder of `modelPath` and then `options.Directories`, each once,
// and resolves their symbolic links under `options.Links` (see the top of
// this file). A folder that cannot be listed holds nothing. Never throws but
// for want of memory.
L3DS_API TextureIndex IndexTextureFolders(const std::string& modelPath, const TextureLookupOptions& options);

// The lookup of FindTextureFile in folders already listed: reads `index`
// only, whatever the number of names. A usable file is found before any
// refused link; when only a refused link matches, Match is kTextureRefused.
L3DS_API TextureLookup FindTextureIn(const TextureIndex& index, const std::string& mapName);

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

// The same in folders already listed.
L3DS_API std::vector<MaterialTexture> ResolveSceneTextures(const Scene& scene, const WholeScene* whole, const TextureIndex& index);

}  // namespace meshpeek
