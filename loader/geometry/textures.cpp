/*
 * Matches the map names in materials to image files by listing the search folders into hash tables
 * and answering lookups from those tables. IndexTextureFolders resolves and lists the folders,
 * filing candidates under exact, upper-case and short 8.3 keys; FindTextureIn then searches the
 * keys without touching the disk. Links refused by the options go into parallel tables, consulted
 * only once the usable ones have failed. An index shows the folders as they were when listed, so
 * later changes on disk need a new one.
 */
#include "meshpeek/textures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace meshpeek {

namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 name outside ASCII pass
// through untouched.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

// strchr also matches the terminating zero, so a zero byte counts as refused. The unsigned cast
// keeps bytes from 0x80 up from looking negative, and so below 0x20, where char is signed.
bool RefusedByDos(char c) { return std::strchr("+,;=[]\"*/:<>?\\|", c) != nullptr || (unsigned char)c < 0x20; }

// The name as DOS would keep it: no spaces, refused characters as '_',
// only the last dot; split into stem and extension.
void ShortBasis(const std::string& name, std::string& stem, std::string& extension) {
  // Only the last dot separates: "a.b.tga" gives stem "AB" and extension "TGA".
  size_t lastDot = name.rfind('.');
  if (lastDot == 0) lastDot = std::string::npos;  // a leading dot starts no extension
  stem.clear();
  extension.clear();
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == ' ' || (c == '.' && i != lastDot)) continue;
    if (i == lastDot) continue;
    char kept = RefusedByDos(c) ? '_' : Upper(c);
    (lastDot != std::string::npos && i > lastDot ? extension : stem) += kept;
  }
}

// Lower case passes, since callers raise the case themselves. The split is at the first dot, so a
// second dot lands in the extension and disqualifies the name.
bool IsShortName(const std::string& name) {
  size_t dot = name.find('.');
  std::string stem = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3 || extension.find('.') != std::string::npos) return false;
  for (char c : name)
    if (c == ' ' || RefusedByDos(c)) return false;
  return true;
}

std::string Joined(const std::string& stem, const std::string& extension) {
  return extension.empty() ? stem : stem + "." + extension;
}

std::string PathIn(const std::string& directory, const std::string& file) {
  return directory.empty() ? file : (fs::path(directory) / file).string();
}

// The folder as the system resolves it; empty when it cannot be.
std::string CanonicalFolder(const std::string& directory) {
  std::error_code error;
  fs::path resolved = fs::canonical(directory.empty() ? fs::path(".") : fs::path(directory), error);
  return error ? std::string() : resolved.string();
}

// Whether the resolved path `target` lies below one of the resolved folders.
bool Inside(const std::string& target, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // An unresolved folder must be skipped: its empty name would make the prefix "/", which every
    // absolute path starts with.
    if (root.empty()) continue;
    // The closing slash stops "/maps" from accepting "/maps2/a.tga"; the root folder already ends
    // in one.
    std::string prefix = root == "/" ? root : root + "/";
    if (target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

struct Candidate {
  std::string Name;
  std::string Target;  // empty: a refused link
};

// The candidates of one directory entry: a regular file, or a link to one
// (refused when it leads outside `roots` and links are kept inside).
bool CandidateOf(const fs::directory_entry& entry, const std::string& directory, const std::vector<std::string>& roots,
                 TextureLinks links, Candidate& out) {
  std::error_code error;
  out.Name = entry.path().filename().string();
  // Links are tested first because is_regular_file follows them and would report a link to a file
  // as a plain file.
  if (entry.is_symlink(error)) {
    fs::path target = fs::canonical(entry.path(), error);
    if (error || !fs::is_regular_file(target, error) || error) return false;  // dangling, a loop, or not a file
    // A refused link remains a candidate with an empty target, so it still takes its short-form
    // number and can be reported by a lookup.
    out.Target = links == kLinksAnywhere || Inside(target.string(), roots) ? target.string() : std::string();
    return true;
  }
  if (error || !entry.is_regular_file(error) || error) return false;
  out.Target = PathIn(directory, out.Name);
  return true;
}

TextureFolder ListFolder(const std::string& directory, const std::vector<std::string>& roots, TextureLinks links) {
  std::vector<Candidate> candidates;
  std::error_code error;
  // A folder that cannot be opened sets the error instead of throwing and yields an empty listing;
  // an error midway keeps the entries read so far.
  fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    Candidate c;
    if (CandidateOf(*it, directory, roots, links, c)) candidates.push_back(std::move(c));
  }
  // Directory order is unspecified. Sorting makes the ~N numbers and the winner of each shared key
  // the same on every run.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.Name < b.Name; });
  TextureFolder folder;
  folder.Path = directory;
  // One table per pass: exact name, upper case, short form.
  folder.Usable.resize(3);
  folder.Refused.resize(3);
  // The numbered short forms count the long names of one stem and
  // extension, refused links among them, in byte order.
  std::map<std::string, unsigned> taken;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::string& file = candidates[i].Name;
    unsigned number = 0;
    // Names already in 8.3 form use up no number.
    if (!IsShortName(file)) {
      std::string stem, extension;
      ShortBasis(file, stem, extension);
      // "brickwall_a.tga" and "brickwall_b.tga" share the key "BRICKW.TGA" and get 1 and 2, hence
      // BRICKW~1.TGA and BRICKW~2.TGA. Both also cut to BRICKWAL.TGA, which the first one keeps.
      number = ++taken[stem.substr(0, 6) + "." + extension.substr(0, 3)];
    }
    std::vector<std::unordered_map<std::string, size_t> >& keys = candidates[i].Target.empty() ? folder.Refused : folder.Usable;
    keys[0].emplace(file, i);  // the first in byte order keeps each key
    keys[1].emplace(UpperCase(file), i);
    for (const std::string& form : ShortNameForms(file, number)) keys[2].emplace(form, i);
    // Files and Targets grow together, once per candidate, so the index stored in the tables fits
    // both.
    folder.Files.push_back(file);
    folder.Targets.push_back(candidates[i].Target);
  }
  return folder;
}

std::string BareName(const std::string& mapName) {
  // Both separators count on every platform, as names may hold DOS paths: "maps\wood.tga" gives
  // "wood.tga". A name ending in a separator gives an empty string.
  size_t cut = mapName.find_last_of("/\\");
  return cut == std::string::npos ? mapName : mapName.substr(cut + 1);
}

// The first match of the passes in order, each through the folders in order.
bool FindAmong(const TextureIndex& index, bool refused, const std::string& name, const std::string& upper,
               TextureLookup& out) {
  // Passes form the outer loop, so an exact match in the last folder beats a match by case in the
  // first.
  for (int pass = kTextureExactName; pass <= kTextureShortName; ++pass)
    for (const TextureFolder& folder : index.Folders) {
      // Pass values run from 1 to 3, the tables from 0 to 2.
      const std::unordered_map<std::string, size_t>& keys = (refused ? folder.Refused : folder.Usable)[size_t(pass - 1)];
      auto found = keys.find(pass == kTextureExactName ? name : upper);
      if (found == keys.end()) continue;
      // Path names the entry as found in its folder; File is what it leads to, which for a link is
      // the resolved target and for a refused one is empty.
      out.Path = PathIn(folder.Path, folder.Files[found->second]);
      out.File = folder.Targets[found->second];
      out.Match = refused ? kTextureRefused : TextureMatch(pass);
      if (refused) out.Refusal = "a symbolic link to a file outside the folders textures are looked for in";
      return true;
    }
  return false;
}

}  // namespace

std::vector<std::string> ShortNameForms(const std::string& name, unsigned number) {
  // The number plays no part for a name that is already short.
  if (IsShortName(name)) return std::vector<std::string>(1, UpperCase(name));
  std::string stem, extension;
  ShortBasis(name, stem, extension);
  std::vector<std::string> forms;
  // "My Texture.jpeg" with number 1 gives MYTEXTUR.JPE and MYTEXT~1.JPE; number 0 gives only the
  // first.
  forms.push_back(Joined(stem.substr(0, 8), extension.substr(0, 3)));
  if (number > 0) forms.push_back(Joined(stem.substr(0, 6) + "~" + std::to_string(number), extension.substr(0, 3)));
  return forms;
}

TextureIndex IndexTextureFolders(const std::string& modelPath, const TextureLookupOptions& options) {
  std::vector<std::string> folders(1, fs::path(modelPath).parent_path().string());
  folders.insert(folders.end(), options.Directories.begin(), options.Directories.end());
  std::vector<std::string> roots;
  // All roots are resolved before any folder is listed, because a link in the first folder may
  // lead into a later one.
  for (const std::string& folder : folders) roots.push_back(CanonicalFolder(folder));
  TextureIndex index;
  for (const std::string& folder : folders) {
    index.Folders.push_back(ListFolder(folder, roots, options.Links));
    ++index.Listings;
  }
  return index;
}

TextureLookup FindTextureIn(const TextureIndex& index, const std::string& mapName) {
  TextureLookup out{mapName, "", kTextureNotFound, "", ""};
  std::string name = BareName(mapName);
  if (name.empty()) return out;
  std::string upper = UpperCase(name);
  // Even an exact match on a refused link loses to a usable file found by short form. When both
  // searches fail, the result keeps kTextureNotFound.
  if (!FindAmong(index, false, name, upper, out)) FindAmong(index, true, name, upper, out);
  return out;
}

// Lists the folders anew on each call; for many names, build one index and use FindTextureIn.
TextureLookup FindTextureFile(const std::string& mapName, const std::string& modelPath,
                              const std::vector<std::string>& directories) {
  TextureLookupOptions options;
  options.Directories = directories;
  return FindTextureIn(IndexTextureFolders(modelPath, options), mapName);
}

std::vector<MaterialTexture> ResolveSceneTextures(const Scene& scene, const WholeScene* whole,
                                                  const std::string& modelPath,
                                                  const std::vector<std::string>& directories) {
  TextureLookupOptions options;
  options.Directories = directories;
  // One index serves all materials, so the folders are listed once however many maps there are.
  return ResolveSceneTextures(scene, whole, IndexTextureFolders(modelPath, options));
}

std::vector<MaterialTexture> ResolveSceneTextures(const Scene& scene, const WholeScene* whole, const TextureIndex& index) {
  std::vector<MaterialTexture> out;
  size_t count = scene.Materials == nullptr ? 0 : scene.MaterialCount;
  if (count == 0) return out;
  // Decided once for the whole scene: names come either from the detailed maps or from
  // TextureFile, without mixing the two.
  const bool detailsRead = DetailsWereRead(whole);
  for (size_t m = 0; m < count; ++m) {
    if (!detailsRead) {
      const char* file = scene.Materials[m]->TextureFile;
      // The scene stores an empty name as "$DUMMY$": no map file named.
      if (file[0] != '\0' && std::strcmp(file, "$DUMMY$") != 0)
        out.push_back(MaterialTexture{int(m), -1, FindTextureIn(index, file)});
      continue;
    }
    const WholeMaterial& material = MaterialDetails(whole, m);
    for (uint32_t i = 0; material.Maps != nullptr && i < material.MapCount; ++i) {
      const WholeMap& map = material.Maps[i];
      // Both tests are needed: a map may lack a file name altogether or carry an empty one.
      if ((map.Present & kMapHasFile) != 0 && map.File[0] != '\0')
        out.push_back(MaterialTexture{int(m), int(i), FindTextureIn(index, map.File)});
    }
  }
  return out;
}

}  // namespace meshpeek
