/*
 * Gathers .3ds files from arguments and renders them into one grid picture. CollectSheetFiles
 * flattens files and folders into an ordered list of entries; MakeSheet renders these in parallel,
 * each result kept at its entry's index. Only then does a single loop copy pictures, paint failed
 * tiles and write labels, so the layout and the messages follow entry order whichever thread
 * finished first.
 */
#include "sheet.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "memory_failure.h"
#include "parallel_for.h"

namespace meshpeek::render {

namespace {

// Lowers ASCII letters by hand, so the locale plays no part: "A.3DS" matches.
bool EndsWith3ds(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".3ds";
}

// `prefix` carries the path below the starting folder and becomes the label: "cars/" plus "a.3ds"
// gives "cars/a.3ds". A folder that cannot be opened adds nothing and reports nothing.
void SearchFolder(const std::string& folder, const std::string& prefix, std::vector<SheetEntry>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir gives no useful order, so sorting makes the sheet repeatable; it goes by bytes, "B"
  // before "a". The folder is already closed here, so deep recursion does not pile up open
  // handles.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    struct stat link, info;
    // lstat describes the link itself, stat what it leads to. A dangling link fails the second and
    // is skipped.
    if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // Not entering linked folders keeps a link to a parent from recursing forever. Links to
      // regular files are still taken, judged by the link's own name.
      if (!S_ISLNK(link.st_mode)) SearchFolder(path, prefix + name + "/", entries);
    } else if (S_ISREG(info.st_mode) && EndsWith3ds(name)) {
      entries.push_back({path, prefix + name});
    }
  }
}

constexpr uint8_t kSheetBackground[3] = {28, 30, 36};
constexpr uint8_t kFailedTile[3] = {96, 28, 28};
constexpr uint8_t kTextColour[3] = {230, 230, 230};
constexpr int kGap = 6;

void Fill(Image& image, int x0, int y0, int w, int h, const uint8_t colour[3]) {
  for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
      std::memcpy(&image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3], colour, 3);
    }
  }
}

// Unlike Fill, this does not clip: the tile must lie wholly inside the sheet, or the copy runs
// past the row or the buffer.
void Blit(Image& sheet, const Image& tile, int x0, int y0) {
  for (int y = 0; y < tile.height; ++y) {
    std::memcpy(&sheet.rgb[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0)) * 3],
                &tile.rgb[size_t(y) * size_t(tile.width) * 3], size_t(tile.width) * 3);
  }
}

}  // namespace

void CollectSheetFiles(const std::vector<std::string>& arguments, std::vector<SheetEntry>& entries) {
  for (const std::string& argument : arguments) {
    struct stat info;
    if (::stat(argument.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // "models//" becomes "models", since SearchFolder adds its own slash; the size test keeps
      // "/" from becoming empty.
      std::string folder = argument;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      SearchFolder(folder, "", entries);
    } else {
      // A file, or something that cannot be loaded: its tile says which.
      size_t slash = argument.find_last_of('/');
      entries.push_back({argument, slash == std::string::npos ? argument : argument.substr(slash + 1)});
    }
  }
}

SheetOutcome MakeSheet(const std::vector<SheetEntry>& entries, const SheetOptions& options, const Font* font) {
  const int count = int(entries.size());
  // Sized before the threads start: each writes only its own element, so no lock is needed.
  std::vector<FileResult> results(entries.size());
  unsigned threads = options.threads > 0 ? unsigned(options.threads) : meshpeek::tools::CoreCount();
  meshpeek::tools::ParallelFor(entries.size(), threads, [&](size_t i) {
    try {
      results[i] = RenderFile(entries[i].path, options.request, options.tile);
    } catch (const std::exception& failure) {  // a failed tile, named; the others go on
      // Only running out of memory is turned into a failed tile; other exceptions leave the worker
      // function.
      if (!meshpeek::tools::IsMemoryFailure(failure)) throw;
      results[i] = FileResult{};
      results[i].error = "not enough memory to render it";
    }
  });

  const int w = options.tile.width, h = options.tile.height;
  // A tile 240 high gets a strip of 24 and text of 17.28 pixels.
  const int labelHeight = std::max(16, h / 10);
  const float textPixels = float(labelHeight) * 0.72f;
  // Ten files give ceil(3.16) = 4 columns and (10 + 3) / 4 = 3 rows. An empty list counts as one,
  // which avoids dividing by zero and leaves one blank cell.
  int columns = options.columns > 0 ? options.columns : int(std::ceil(std::sqrt(double(std::max(count, 1)))));
  columns = std::min(columns, std::max(count, 1));
  int rows = (std::max(count, 1) + columns - 1) / columns;
  SheetOutcome out;
  // One gap before the first column and one after each: 4 columns of 320 make 6 + 4 * 326 = 1310.
  out.image.width = kGap + columns * (w + kGap);
  out.image.height = kGap + rows * (h + labelHeight + kGap);
  out.image.rgb.resize(size_t(out.image.width) * size_t(out.image.height) * 3);
  Fill(out.image, 0, 0, out.image.width, out.image.height, kSheetBackground);
  for (int i = 0; i < count; ++i) {
    const FileResult& r = results[size_t(i)];
    const std::string& path = entries[size_t(i)].path;
    for (const std::string& warning : r.warnings) out.messages.push_back(path + ": warning: " + warning);
    int x0 = kGap + (i % columns) * (w + kGap), y0 = kGap + (i / columns) * (h + labelHeight + kGap);
    bool ok = r.loaded && !r.failed;
    if (ok) {
      Blit(out.image, r.image, x0, y0);
    } else {
      ++out.failures;
      out.messages.push_back(path + ": error: " + r.error);
      Fill(out.image, x0, y0, w, h, kFailedTile);
      if (font != nullptr) {
        // Half a line serves as margin on each side: text of 17.28 pixels gives lines of 21, and a
        // tile 320 wide wraps at 299.
        int line = int(textPixels * 1.25f), top = y0 + line / 2;
        for (const std::string& text : WrapText(*font, textPixels, r.error, w - 2 * line / 2)) {
          // Stops before a line that would cross the tile's bottom edge into the label strip.
          if (top + line > y0 + h) break;
          DrawText(out.image, *font, textPixels, x0 + line / 2, top, text, kTextColour);
          top += line;
        }
      }
    }
    if (font != nullptr) {
      // Cutting to the tile's width first keeps the centring offset below from going negative.
      std::string label = FitText(*font, textPixels, entries[size_t(i)].label, w);
      int left = x0 + (w - TextWidth(*font, textPixels, label)) / 2;
      DrawText(out.image, *font, textPixels, left, y0 + h + (labelHeight - int(textPixels * 1.2f)) / 2, label,
               kTextColour);
    }
  }
  return out;
}

}  // namespace meshpeek::render
