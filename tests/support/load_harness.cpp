/*
 * Writes test inputs, loads them through meshpeek with the log switched on, and cuts the log into
 * its parts. LoadBytes stores the bytes and hands over to LoadFile, which collects the result,
 * error code, scene and log bytes in one LoadResult. The log's name is relative, so the loads of a
 * program share one 3dsload.log in the current directory, and InTemporaryDirectory has to come
 * first. WalkLines and SummaryLines split the stored bytes again on each call, while LogText,
 * LogLines and Converted turn readable expected text into the log's bytes.
 */
#include "load_harness.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test3ds {

LoadResult::LoadResult(LoadResult&& other) noexcept
    : Ok(other.Ok), Error(other.Error), Scene(other.Scene), LogWritten(other.LogWritten), Log(std::move(other.Log)) {
  // The source must let go of the scene, or its destructor would free what the new object now
  // owns.
  other.Scene = nullptr;
}

LoadResult::~LoadResult() {
  if (Scene == nullptr) return;
  meshpeek::GetError3DS();
  meshpeek::Free3DS(Scene);
}

namespace {

// A last piece without CR LF is kept, but text ending in CR LF gives no extra empty line. An empty
// line between two others stays in the result as "".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

constexpr size_t kHeaderLines = 6;

// Index of the summary's empty first line.
size_t SummaryStart(const std::vector<std::string>& lines) {
  // Searches from the end and stops before the six header lines: of 10 lines it visits 9 down to
  // 6.
  for (size_t i = lines.size(); i-- > kHeaderLines;) {
    if (lines[i].find("Memory allocated : ") != std::string::npos) return i - 1;
  }
  return lines.size();
}

}  // namespace

std::vector<std::string> LoadResult::WalkLines() const {
  std::vector<std::string> lines = SplitLines(Log);
  size_t end = SummaryStart(lines);
  // Covers a log shorter than its header as well as a walk without lines.
  if (end <= kHeaderLines) return {};
  return std::vector<std::string>(lines.begin() + kHeaderLines, lines.begin() + end);
}

std::vector<std::string> LoadResult::SummaryLines() const {
  std::vector<std::string> lines = SplitLines(Log);
  size_t start = SummaryStart(lines);
  if (start + 1 >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + start + 1, lines.end());
}

void InTemporaryDirectory() {
  char pattern[] = "/tmp/meshpeek-test-XXXXXX";
  // mkdtemp fills in the X's in place, so `pattern` must be a writable array, and chdir then gets
  // the finished name.
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
}

int TemporaryLogFiles(const std::string& dir) {
  int count = 0;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return -1;
  while (dirent* entry = readdir(listing)) count += std::string(entry->d_name).rfind(".3dsload.log.", 0) == 0;
  closedir(listing);
  return count;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

LoadResult LoadBytes(const std::vector<uint8_t>& bytes, const std::string& fileName) {
  WriteFile(fileName, bytes);
  return LoadFile(fileName);
}

LoadResult LoadFile(const std::string& path) {
  // A log left by an earlier load would otherwise pass for this one's in LogWritten and Log.
  std::remove("3dsload.log");
  meshpeek::SetLogFile3DS("3dsload.log");
  LoadResult result;
  result.Ok = meshpeek::Load3DS(result.Scene, path.c_str());
  result.Error = meshpeek::GetError3DS();
  result.LogWritten = FileExists("3dsload.log");
  result.Log = ReadFileText("3dsload.log");
  return result;
}

std::string LogText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The mark takes three bytes: two are skipped here and one by the loop. Near the end compare
    // sees fewer bytes, so a cut sequence is copied as it stands.
    if (text.compare(i, 3, "\xE2\x96\xA0") == 0) {  // ■
      out += '\xFE';
      i += 2;
    } else if (text.compare(i, 2, "\xC2\xBB") == 0) {  // »
      out += '\xAF';
      i += 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> LogHeader(const std::string& fileName) {
  return {
      "",
      " ■ Morvane - 3DS LOADER DEBUG LOG FILE",
      " ■ Written by the meshpeek .3DS loader",
      " ■ Loader version : 0.4.7",
      " ■ .3DS Filename  : " + fileName,
      "",
  };
}

std::string LogLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += LogText(line) + "\r\n";
  return out;
}

std::vector<std::string> Converted(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(LogText(line));
  return out;
}

}  // namespace test3ds
