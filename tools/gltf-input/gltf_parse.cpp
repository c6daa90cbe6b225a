/*
 * Checks a glTF document and has tinygltf parse it under file and image callbacks that limit what
 * it can reach. ParseGltf tests size, container and JSON nesting first, resolves the model's
 * folder, then hands the reader a FolderAccess that the file callbacks share. A path tinygltf asks
 * for is cut back to its part below that folder and resolved by InsideFolder before it counts as
 * existing or is opened. Exceptions and error texts from tinygltf come out as an ImportError with
 * a message.
 */
#include "gltf_parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace meshpeek::gltf_input {

namespace {

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters: 14 00 00 00 (hex) gives 20. The caller must have four bytes at p.
uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"

// The JSON chunk of a .glb: false when the container is not whole.
bool GlbJson(const uint8_t* bytes, size_t size, const char*& json, size_t& length) {
  // 20 bytes are the 12-byte file header plus the first chunk's length and type, so the three
  // words below can be read.
  if (size < 20) return false;
  uint32_t total = LoadWord(bytes + 8), chunkLength = LoadWord(bytes + 12), chunkType = LoadWord(bytes + 16);
  // The sum is made in 64 bits because a chunk length near 4 GiB would wrap in 32. A JSON chunk of
  // 100 bytes needs a total of at least 120; bytes after the total are tolerated here.
  if (total > size || chunkType != kJsonChunk || uint64_t(chunkLength) + 20 > total) return false;
  json = reinterpret_cast<const char*>(bytes + 20);
  length = chunkLength;
  return true;
}

struct FolderAccess {
  std::string Folder;  // real path, no trailing slash; empty: nothing is read
  uint64_t MaxBytes;
};

// tinygltf joins its base folder (ours, resolved) and the URI; anything else
// (it also tries the current folder) is refused.
bool RelativeToFolder(const FolderAccess& access, const std::string& path, std::string& relative) {
  if (access.Folder.empty()) return false;
  // The slash belongs to the prefix, or a sibling folder would match: with the folder /m/car,
  // /m/car/a.png gives a.png while /m/car2/a.png is refused.
  const std::string prefix = access.Folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  relative = path.substr(prefix.size());
  return true;
}

bool AllowedFile(const FolderAccess& access, const std::string& path, std::string& resolved) {
  std::string relative;
  return RelativeToFolder(access, path, relative) && InsideFolder(access.Folder, relative, resolved);
}

// A file that may not be read is reported as absent, by the same test the reading callback uses.
bool FileExistsInFolder(const std::string& path, void* user) {
  std::string resolved;
  return AllowedFile(*static_cast<FolderAccess*>(user), path, resolved);
}

// Returns the path unexpanded, so characters such as ~ or $ stay plain parts of a file name.
std::string KeepPath(const std::string& path, void*) { return path; }

bool ReadFileInFolder(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  const FolderAccess& access = *static_cast<FolderAccess*>(user);
  std::string resolved;
  if (!AllowedFile(access, path, resolved)) {
    if (err) *err += "not inside the model's folder";
    return false;
  }
  // The resolved path holds no links, so O_NOFOLLOW only matters if its last part has become a
  // link since it was resolved; the open then fails.
  int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err += "cannot be opened";
    return false;
  }
  struct stat info;
  // Type and size are asked of the open descriptor, not the path, so they describe the very file
  // that is read below.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= access.MaxBytes;
  if (ok) {
    out->resize(size_t(info.st_size));
    size_t done = 0;
    while (ok && done < out->size()) {
      ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      // An end of file before the expected size counts as failure too; otherwise the rest of the
      // buffer would pass as zero bytes of the file.
      if (n <= 0) ok = false;
      else done += size_t(n);
    }
  }
  ::close(fd);
  if (!ok && err) *err += "not a readable file of at most the allowed size";
  return ok;
}

bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Images stay encoded: a data: URI's bytes (decoded by tinygltf) are kept in
// Image::image; an image in a buffer view is copied later, with its bounds
// checked (tinygltf hands its bytes over unchecked, so they are not read here).
bool KeepEncodedImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
  // Marks the bytes as encoded, not pixels. True is returned even when nothing is kept, so an
  // image without bytes does not fail the load.
  image->as_is = true;
  if (image->bufferView == -1 && bytes != nullptr && size > 0) image->image.assign(bytes, bytes + size);
  return true;
}

}  // namespace

// Only depth is counted: kinds of brackets are not matched and surplus closing ones are ignored,
// since syntax is the parser's job. {"a":"[["} gives 1. With a limit of 128 the scan stops at the
// 129th open level and returns 129, which the caller's test for more than the limit relies on.
int JsonNesting(const char* text, size_t size, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

bool InsideFolder(const std::string& folder, const std::string& relative, std::string& resolved) {
  if (folder.empty() || relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
  // realpath takes a C string and would stop at an embedded NUL, judging a shorter path than the
  // one given.
  if (relative.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= relative.size()) {  // no ".." part, with either separator
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    // Only a part that is exactly two dots is refused: a/../b fails, while a..b passes.
    if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  char real[PATH_MAX];
  char realFolder[PATH_MAX];
  const std::string path = folder + "/" + relative;
  // realpath also fails for a file that does not exist, so a missing file gives false like one
  // outside.
  if (::realpath(path.c_str(), real) == nullptr || ::realpath(folder.c_str(), realFolder) == nullptr) return false;
  // The root already ends in a slash; adding another would make a prefix that no real path starts
  // with.
  const std::string prefix = std::string(realFolder) + (std::strcmp(realFolder, "/") == 0 ? "" : "/");
  if (std::strncmp(real, prefix.c_str(), prefix.size()) != 0) return false;  // a link leads out
  struct stat info;
  if (::stat(real, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  resolved = real;
  return true;
}

ImportError ParseGltf(const uint8_t* bytes, size_t size, const ImportOptions& options, tinygltf::Model& model,
                      std::string& message, std::string& warnings) {
  static const uint8_t kNothing = 0;
  if (bytes == nullptr) bytes = &kNothing, size = 0;  // no input: an empty one
  // tinygltf takes lengths as unsigned, so a larger size would be cut by the casts below.
  if (size > std::numeric_limits<uint32_t>::max()) {
    message = "the model is 4 GiB or larger";
    return ImportError::kTooLarge;
  }
  const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
  const char* json = reinterpret_cast<const char*>(bytes);
  size_t jsonLength = size;
  if (binary && !GlbJson(bytes, size, json, jsonLength)) {
    message = "a .glb whose header or JSON chunk is not whole";
    return ImportError::kMalformed;
  }
  if (JsonNesting(json, jsonLength, kMostJsonNesting) > kMostJsonNesting) {
    message = "the JSON nests deeper than " + std::to_string(kMostJsonNesting) + " arrays and objects";
    return ImportError::kTooLarge;
  }
  FolderAccess access;
  access.MaxBytes = options.MaxExternalBytes;
  if (!options.ModelFolder.empty()) {
    char real[PATH_MAX];
    // If the folder cannot be resolved, Folder stays empty and external files are refused, but the
    // parse goes on. realpath also drops a trailing slash, which RelativeToFolder counts on.
    if (::realpath(options.ModelFolder.c_str(), real) != nullptr) access.Folder = real;
    if (access.Folder == "/") access.Folder.clear();  // the root is no model's folder
  }
  tinygltf::TinyGLTF reader;
  reader.SetFsCallbacks(tinygltf::FsCallbacks{&FileExistsInFolder, &KeepPath, &ReadFileInFolder, &NoWrite, &access});
  reader.SetImageLoader(&KeepEncodedImage, nullptr);
  std::string error;
  bool ok = false;
  try {
    if (binary) {
      ok = reader.LoadBinaryFromMemory(&model, &error, &warnings, bytes, unsigned(size), access.Folder);
    } else {
      ok = reader.LoadASCIIFromString(&model, &error, &warnings, json, unsigned(jsonLength), access.Folder);
    }
  } catch (const std::bad_alloc&) {
    // bad_alloc has to be caught ahead of std::exception, its base, or running out of memory would
    // be reported as a malformed model.
    message = "out of memory while parsing";
    return ImportError::kOutOfMemory;
  } catch (const std::exception& e) {
    message = std::string("tinygltf: ") + e.what();
    return ImportError::kMalformed;
  } catch (...) {
    message = "tinygltf failed";
    return ImportError::kMalformed;
  }
  if (!ok) {
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    // Inner line breaks become spaces because the message is promised as one line.
    for (char& c : error) if (c == '\n' || c == '\r') c = ' ';
    if (error.size() > 300) error = error.substr(0, 300) + "...";
    message = error.empty() ? "not a glTF document tinygltf can read" : "tinygltf: " + error;
    return ImportError::kMalformed;
  }
  return ImportError::kNone;
}

}  // namespace meshpeek::gltf_input
