#include "textures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace l3ds {

namespace {

namespace fs = std::filesystem;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

bool RefusedByDos(char c) { return std::strchr("+,;=[]\"*/:<>?\\|", c) != nullptr || (unsigned char)c < 0x20; }

// The name as DOS would keep it: no spaces, refused characters as '_',
// only the last dot; split into stem and extension.
void ShortBasis(const std::string& name, std::string& stem, std::string& extension) {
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

// The regular files of one directory, in byte order of their names.
std::vector<std::string> ListFiles(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code statError;
    if (it->is_regular_file(statError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Directory {
  std::string Path;
  std::vector<std::string> Files;
  std::vector<std::vector<std::string>> ShortForms;  // beside Files
};

Directory ReadDirectory(const std::string& path) {
  Directory d;
  d.Path = path;
  d.Files = ListFiles(path);
  // The numbered forms count the long names of one stem and extension.
  std::map<std::string, unsigned> taken;
  for (const std::string& file : d.Files) {
    unsigned number = 0;
    if (!IsShortName(file)) {
      std::string stem, extension;
      ShortBasis(file, stem, extension);
      number = ++taken[stem.substr(0, 6) + "." + extension.substr(0, 3)];
    }
    d.ShortForms.push_back(ShortNameForms(file, number));
  }
  return d;
}

std::string PathIn(const Directory& d, const std::string& file) {
  return d.Path.empty() ? file : (fs::path(d.Path) / file).string();
}

std::string BareName(const std::string& mapName) {
  size_t cut = mapName.find_last_of("/\\");
  return cut == std::string::npos ? mapName : mapName.substr(cut + 1);
}

TextureLookup Find(const std::string& mapName, const std::vector<Directory>& directories) {
  TextureLookup out{mapName, "", kTextureNotFound};
  std::string name = BareName(mapName);
  if (name.empty()) return out;
  std::string upper = UpperCase(name);
  for (int pass = kTextureExactName; pass <= kTextureShortName; ++pass)
    for (const Directory& d : directories)
      for (size_t i = 0; i < d.Files.size(); ++i) {
        const std::string& file = d.Files[i];
        bool match = pass == kTextureExactName   ? file == name
                     : pass == kTextureOtherCase ? UpperCase(file) == upper
                                                 : std::find(d.ShortForms[i].begin(), d.ShortForms[i].end(), upper) !=
                                                       d.ShortForms[i].end();
        if (match) {
          out.Path = PathIn(d, file);
          out.Match = TextureMatch(pass);
          return out;
        }
      }
  return out;
}

std::vector<Directory> ReadDirectories(const std::string& modelPath, const std::vector<std::string>& directories) {
  std::vector<Directory> out;
  out.push_back(ReadDirectory(fs::path(modelPath).parent_path().string()));
  for (const std::string& d : directories) out.push_back(ReadDirectory(d));
  return out;
}

}  // namespace

std::vector<std::string> ShortNameForms(const std::string& name, unsigned number) {
  if (IsShortName(name)) return std::vector<std::string>(1, UpperCase(name));
  std::string stem, extension;
  ShortBasis(name, stem, extension);
  std::vector<std::string> forms;
  forms.push_back(Joined(stem.substr(0, 8), extension.substr(0, 3)));
  if (number > 0) forms.push_back(Joined(stem.substr(0, 6) + "~" + std::to_string(number), extension.substr(0, 3)));
  return forms;
}

TextureLookup FindTextureFile(const std::string& mapName, const std::string& modelPath,
                              const std::vector<std::string>& directories) {
  return Find(mapName, ReadDirectories(modelPath, directories));
}

std::vector<MaterialTexture> ResolveSceneTextures(const Scene& scene, const WholeScene* whole,
                                                  const std::string& modelPath,
                                                  const std::vector<std::string>& directories) {
  std::vector<MaterialTexture> out;
  size_t count = scene.Materials == nullptr ? 0 : scene.MaterialCount;
  if (count == 0) return out;
  std::vector<Directory> listed = ReadDirectories(modelPath, directories);
  const bool detailsRead = DetailsWereRead(whole);
  for (size_t m = 0; m < count; ++m) {
    if (!detailsRead) {
      const char* file = scene.Materials[m]->TextureFile;
      // The scene stores an empty name as "$DUMMY$": no map file named.
      if (file[0] != '\0' && std::strcmp(file, "$DUMMY$") != 0) out.push_back(MaterialTexture{int(m), -1, Find(file, listed)});
      continue;
    }
    const WholeMaterial& material = MaterialDetails(whole, m);
    for (uint32_t i = 0; material.Maps != nullptr && i < material.MapCount; ++i) {
      const WholeMap& map = material.Maps[i];
      if ((map.Present & kMapHasFile) != 0 && map.File[0] != '\0')
        out.push_back(MaterialTexture{int(m), int(i), Find(map.File, listed)});
    }
  }
  return out;
}

}  // namespace l3ds
