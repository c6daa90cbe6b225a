/*
 * Loads a TrueType font and measures, shortens, wraps and draws text with it. Measuring and
 * drawing walk the same code points with the same advances and kerning, so a width from TextWidth
 * matches how far DrawText moves its pen. FitText and WrapText work purely by measuring candidate
 * strings again and again. The font is only read after loading, and no other state is shared
 * between calls.
 */
#include "text.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace meshpeek::render {

// `data` must not be resized or replaced once `info` is set up, and a copied Font would have an
// `info` still pointing into the source's bytes.
struct Font {
  std::vector<unsigned char> data;  // stbtt_fontinfo points into it
  stbtt_fontinfo info;
};

// Defined here because Font is an incomplete type in the header, where its destructor cannot be
// called.
void FontDeleter::operator()(Font* font) const { delete font; }

namespace {

// fread returns 0 both at the end and on an error, so ferror decides. An empty file counts as a
// failure too.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& data) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  data.clear();
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + n);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok && !data.empty();
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands
// for itself (Latin-1).
std::vector<int> CodePoints(const std::string& text) {
  std::vector<int> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    // The lead byte sets the length. Stray continuation bytes (0x80 to 0xBF) and 0xC0 and 0xC1,
    // which could only start overlong forms, get 1.
    int length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    // These bytes also pass the 0xE0 test above, so their length of 3 is taken back.
    if (c >= 0xF8) length = 1;
    // Length 1 is deliberately not "valid": ASCII and stray bytes both go out unchanged below. A
    // sequence cut off by the end of the text fails here as well, before any byte past it is read.
    bool valid = length > 1 && size_t(length) <= n - i;
    for (int k = 1; valid && k < length; ++k) valid = (s[i + size_t(k)] & 0xC0) == 0x80;
    if (!valid) {
      out.push_back(int(c));
      ++i;
      continue;
    }
    // The mask strips the length marker: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9 this
    // leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    int cp = int(c & (0x7F >> length));
    for (int k = 1; k < length; ++k) cp = cp << 6 | (s[i + size_t(k)] & 0x3F);
    out.push_back(cp);
    i += size_t(length);
  }
  return out;
}

float ScaleFor(const Font& font, float pixels) { return stbtt_ScaleForPixelHeight(&font.info, pixels); }

}  // namespace

FontHandle LoadSystemFont(std::string& tried) {
  std::vector<std::string> candidates;
  if (const char* chosen = std::getenv("MESHPEEK_RENDER_FONT")) {
    candidates.push_back(chosen);
  } else {
    candidates = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                  "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                  "/usr/share/fonts/truetype/freefont/FreeSans.ttf"};
  }
  tried.clear();
  for (const std::string& path : candidates) {
    // Added before the attempt, so on success the list ends with the path that worked.
    tried += (tried.empty() ? "" : ", ") + path;
    FontHandle font(new Font);
    if (!ReadWhole(path, font->data)) continue;
    // Index 0 is the first font of a collection, or the only one of a plain file; a negative
    // offset means the data is not recognised as a font.
    int offset = stbtt_GetFontOffsetForIndex(font->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset)) continue;
    return font;
  }
  return nullptr;
}

int TextWidth(const Font& font, float pixels, const std::string& text) {
  float scale = ScaleFor(font, pixels), x = 0;
  std::vector<int> cps = CodePoints(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font.info, cps[i], &advance, &bearing);
    x += float(advance) * scale;
    // Kerning belongs to a pair, so the last character adds none.
    if (i + 1 < cps.size()) x += float(stbtt_GetCodepointKernAdvance(&font.info, cps[i], cps[i + 1])) * scale;
  }
  // Rounded up so that a fraction of a pixel still counts when a caller compares with a limit.
  return int(std::ceil(x));
}

void DrawText(Image& image, const Font& font, float pixels, int left, int top, const std::string& text,
              const uint8_t colour[3]) {
  float scale = ScaleFor(font, pixels);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
  // Glyph offsets are relative to the baseline, with rows growing downwards, so `top` is moved
  // down by the ascent.
  int baseline = top + int(std::lround(float(ascent) * scale));
  float x = float(left);
  std::vector<int> cps = CodePoints(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // The fraction of the pen position goes into the rasteriser and the whole part into the
    // column: x = 12.75 draws at column 12, shifted by 0.75. This keeps spacing even at small
    // sizes. A blank glyph such as a space leaves w and h at 0 and skips the loops.
    unsigned char* glyph = stbtt_GetCodepointBitmapSubpixel(&font.info, scale, scale, x - std::floor(x), 0, cps[i],
                                                            &w, &h, &xoff, &yoff);
    int gx = int(std::floor(x)) + xoff, gy = baseline + yoff;
    for (int row = 0; row < h; ++row) {
      int py = gy + row;
      if (py < 0 || py >= image.height) continue;
      for (int col = 0; col < w; ++col) {
        int px = gx + col;
        if (px < 0 || px >= image.width) continue;
        unsigned alpha = glyph[row * w + col];
        uint8_t* out = &image.rgb[(size_t(py) * size_t(image.width) + size_t(px)) * 3];
        // Coverage blends text over the picture, 127 rounding to nearest: 28 under 230 at alpha
        // 128 gives (3556 + 29440 + 127) / 255 = 129.
        for (int k = 0; k < 3; ++k) out[k] = uint8_t((out[k] * (255 - alpha) + colour[k] * alpha + 127) / 255);
      }
    }
    stbtt_FreeBitmap(glyph, nullptr);
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font.info, cps[i], &advance, &bearing);
    x += float(advance) * scale;
    if (i + 1 < cps.size()) x += float(stbtt_GetCodepointKernAdvance(&font.info, cps[i], cps[i + 1])) * scale;
  }
}

std::string FitText(const Font& font, float pixels, const std::string& text, int width) {
  if (TextWidth(font, pixels, text) <= width) return text;
  std::string cut = text;
  while (!cut.empty()) {
    // One whole character off the end: its continuation bytes, then its first.
    while (cut.size() > 1 && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    // Removes the character's first byte; stopping between bytes would leave a broken sequence,
    // drawn as a Latin-1 letter.
    cut.pop_back();
    if (TextWidth(font, pixels, cut + "...") <= width) return cut + "...";
  }
  // Reached when not even "..." alone fits, which the loop tries last.
  return "";
}

std::vector<std::string> WrapText(const Font& font, float pixels, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    // Steps over the space; after the last word this passes the end and stops the loop.
    i = end + 1;
    std::string candidate = line.empty() ? word : line + " " + word;
    if (TextWidth(font, pixels, candidate) <= width) {
      line = candidate;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // The word opens a new line, unchanged if it fits by itself. If nothing of it fits, the line
    // stays empty and is never added.
    line = FitText(font, pixels, word, width);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace meshpeek::render
