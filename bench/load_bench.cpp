// The load bench: times loads of the bench files against floors measured in
// the same run on the same machine, so that the figures are ratios that stay
// comparable on a noisy machine.
//
//   load_bench --files DIR [--temp DIR] [--reps N] [--only NAME]... [--checksums FILE] [--heap warm|fresh]
//       all figures; with --checksums, each log is also compared with FILE;
//       --heap: see SetHeapRegime (default warm)
//   load_bench --check FILE --files DIR [--temp DIR]
//       only the byte-identity check of the logs; exit status 1 on a difference
//   load_bench --record FILE --files DIR [--temp DIR]
//       writes the checksums of the current build's logs to FILE
//   load_bench --once PATH [--log-off] [--times N]
//       one load and release (or N in a row), for profilers
//   load_bench --whole-only [--files DIR] [--temp DIR] [--reps N] [--only NAME]...
//       only the whole runs (below); the full bench runs them after its
//       in-process figures, --no-whole leaves them out
//   load_bench --peak-rss PATH
//       prints the peak RSS increase, in bytes, of one log-off load (run by
//       the bench in a fresh process of its own)
//
// Loads run in a fresh folder made under --temp (default: the current
// folder), as meshpeek runs: the log "3dsload.log" is written there. The
// bench file is reached through a link of its bare name, so the log names the
// same file wherever the files folder is.
//
// Whole runs: every repetition starts fresh processes, as a user runs them,
// in the work folder that holds the previous run's log: meshpeek FILE beside
// its floor (whole_floor --log: reading the file and writing as many bytes
// as the log into an existing file, 64 KiB per write), the log-off load
// (logoff_run: meshpeek::LoadFile without a log) beside its floor (whole_floor
// --off: one read into fresh memory, one store into as much fresh memory as
// the scene keeps), and the peers built beside the bench (peer_lib3ds,
// peer_assimp: load without a log and exit). The programs are found beside
// load_bench, meshpeek in ../driver.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "text/realtext.h"
#include "text/realtext_inline.h"
#include "heap_count.h"
#include "meshpeek/meshpeek.h"

namespace {

using bench3ds::BenchFile;

constexpr const char* kLogName = "3dsload.log";
constexpr const char* kFloorName = "floor.out";
constexpr size_t kWriteBlock = 64 * 1024;
constexpr double kFullGoal = 1.5;
constexpr double kOffGoal = 2.0;
constexpr double kMemoryGoal = 3.5;
constexpr double kFormatGoal = 30e6;
constexpr double kGrowthGoal = 1.5;
constexpr int kMaxReps = 61;
constexpr double kSecondsPerFile = 1.5;  // aimed at by the repetitions of small files

// ---- Small tools ---------------------------------------------------------

// Left alone, the allocator raises its mmap and trim thresholds after the
// first big blocks are freed, and later loads reuse memory that is already
// mapped or not, depending on what ran before. Both regimes are fixed here.
// Warm (the default) keeps all memory in the heap once taken, as in a program
// that loads file after file: after the first load no page is faulted in, the
// floors are plain copies, and the figures measure the loader's own work.
// Fresh keeps the start-up thresholds, so every big block is mapped anew and
// its pages are faulted in, as in meshpeek's one-load process; on a virtual
// machine that cost varies a lot from run to run.
void SetHeapRegime(bool warm) {
  mallopt(M_MMAP_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
  mallopt(M_TOP_PAD, warm ? 1 << 30 : 128 * 1024);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "load_bench: %s\n", message.c_str());
  std::exit(2);
}

uint64_t FileBytes(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) Fail("cannot find " + path);
  return uint64_t(info.st_size);
}

// FNV-1a, 64 bits, over the whole file.
uint64_t FileChecksum(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot read " + path);
  std::vector<unsigned char> block(1 << 20);
  uint64_t hash = 0xcbf29ce484222325ULL;
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) != 0) {
    for (size_t i = 0; i < got; ++i) hash = (hash ^ block[i]) * 0x100000001b3ULL;
  }
  std::fclose(file);
  return hash;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Absolute(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) Fail("cannot find " + path);
  std::string result = resolved;
  std::free(resolved);
  return result;
}

// ---- The loads -------------------------------------------------------------

// One load and release of `name`, with the log as SetLogFile3DS left it.
void LoadAndFree(const char* name) {
  meshpeek::Scene* scene = nullptr;
  bool ok = meshpeek::Load3DS(scene, name);
  uint32_t code = ok ? 0 : meshpeek::GetError3DS();
  if (scene != nullptr) meshpeek::Free3DS(scene);
  if (!ok) Fail(std::string(name) + " did not load: " + meshpeek::ErrorText3DS(code));
}

void SetLog(bool on) { meshpeek::SetLogFile3DS(on ? kLogName : nullptr); }

double TimeLoad(const char* name, bool log) {
  SetLog(log);
  double start = Now();
  LoadAndFree(name);
  double seconds = Now() - start;
  SetLog(true);
  return seconds;
}

// The floor of the full load: writing as many bytes as the log holds through
// a plain buffered writer, 64 KiB per fwrite.
double TimeWriteFloor(uint64_t bytes) {
  static const std::vector<char> block = [] {
    std::vector<char> text(kWriteBlock);
    for (size_t i = 0; i < text.size(); ++i) text[i] = "    - Vertex 0. X:0.000 Y:0.000 Z:0.000\r\n"[i % 41];
    return text;
  }();
  double start = Now();
  std::FILE* file = std::fopen(kFloorName, "wb");
  if (file == nullptr) Fail("cannot write the floor file");
  for (uint64_t left = bytes; left != 0;) {
    size_t piece = left < kWriteBlock ? size_t(left) : kWriteBlock;
    if (std::fwrite(block.data(), 1, piece, file) != piece) Fail("cannot write the floor file");
    left -= piece;
  }
  std::fclose(file);
  double seconds = Now() - start;
  std::remove(kFloorName);
  return seconds;
}

// The floor of the log-off load: the file into fresh memory with one read.
double TimeReadFloor(const char* name) {
  double start = Now();
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) Fail(std::string("cannot read ") + name);
  size_t size = size_t(info.st_size);
  void* bytes = std::malloc(size ? size : 1);
  if (bytes == nullptr || ::read(fd, bytes, size) != ssize_t(size)) Fail(std::string("cannot read ") + name);
  ::close(fd);
  std::free(bytes);
  return Now() - start;
}

// ---- The work folder -------------------------------------------------------

struct WorkFolder {
  std::string Path;
  std::string Home;  // the folder the program started in
  std::vector<std::string> Links;
};

WorkFolder EnterWorkFolder(const std::string& base) {
  WorkFolder folder;
  char* home = ::getcwd(nullptr, 0);
  folder.Home = home;
  std::free(home);
  std::string pattern = Absolute(base) + "/load_bench.XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  if (::mkdtemp(text.data()) == nullptr) Fail("cannot make a work folder under " + base);
  folder.Path = text.data();
  if (::chdir(folder.Path.c_str()) != 0) Fail("cannot enter " + folder.Path);
  return folder;
}

// Makes `name` in the work folder a link to `target`.
void LinkInto(WorkFolder& folder, const std::string& target, const std::string& name) {
  std::remove(name.c_str());
  if (::symlink(target.c_str(), name.c_str()) != 0) Fail("cannot link " + name);
  folder.Links.push_back(name);
}

void LeaveWorkFolder(const WorkFolder& folder) {
  std::remove(kLogName);
  std::remove(kFloorName);
  for (const std::string& link : folder.Links) std::remove(link.c_str());
  if (::chdir(folder.Home.c_str()) != 0) return;
  ::rmdir(folder.Path.c_str());
}

// ---- Checksums -------------------------------------------------------------

struct LogFacts {
  uint64_t Bytes = 0;
  uint64_t Checksum = 0;
};

// One full load of the linked file `name`; the log's size and checksum.
LogFacts LogOf(const std::string& name) {
  SetLog(true);
  LoadAndFree(name.c_str());
  LogFacts facts{FileBytes(kLogName), FileChecksum(kLogName)};
  std::remove(kLogName);
  return facts;
}

// The log of a load through the load API with the whole-scene reading on,
// taken by a callback: it must be the same bytes as the log of Load3DS.
struct StreamedLog {
  uint64_t Bytes = 0;
  uint64_t Hash = 0xcbf29ce484222325ULL;
};

bool HashLogBlock(void* context, const char* bytes, size_t length) {
  auto& log = *static_cast<StreamedLog*>(context);
  for (size_t i = 0; i < length; ++i) log.Hash = (log.Hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  log.Bytes += length;
  return true;
}

LogFacts WholeSceneLogOf(const std::string& name) {
  StreamedLog log;
  meshpeek::LoadOptions options{};
  options.LogCallback = HashLogBlock;
  options.LogCallbackContext = &log;
  options.WholeScene = true;
  meshpeek::LoadResult result = meshpeek::LoadFile(name.c_str(), options);
  if (result.Scene == nullptr || result.Whole == nullptr) Fail(name + " did not load with the whole scene");
  return LogFacts{log.Bytes, log.Hash};
}

// Lines "name checksum log-bytes"; '#' starts a comment line.
std::map<std::string, LogFacts> ReadChecksums(const std::string& path) {
  std::map<std::string, LogFacts> table;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return table;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    char name[256];
    unsigned long long checksum, bytes;
    if (line[0] == '#' || std::sscanf(line, "%255s %llx %llu", name, &checksum, &bytes) != 3) continue;
    table[name] = {bytes, checksum};
  }
  std::fclose(file);
  return table;
}

const char* Verdict(const std::map<std::string, LogFacts>& table, const std::string& name, const LogFacts& facts) {
  auto found = table.find(name);
  if (found == table.end()) return "not recorded";
  return found->second.Checksum == facts.Checksum && found->second.Bytes == facts.Bytes ? "same" : "DIFFERENT";
}

// ---- Options ---------------------------------------------------------------

enum class RunMode { Bench, Check, Record, Once, PeakRss, WholeOnly };

struct Options {
  RunMode Mode = RunMode::Bench;
  std::string Files = "build-bench/files";
  std::string Temp = ".";
  std::string Checksums;  // --checksums, --check or --record
  std::string Path;       // --once, --peak-rss
  bool LogOff = false;
  int Reps = 7;
  int Times = 1;  // loads of --once
  bool WarmHeap = true;
  bool Whole = true;  // the whole runs after the in-process figures
  std::vector<std::string> Only;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) Fail(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--files") options.Files = value(i);
    else if (option == "--temp") options.Temp = value(i);
    else if (option == "--reps") options.Reps = std::max(1, std::atoi(value(i).c_str()));
    else if (option == "--only") options.Only.push_back(value(i));
    else if (option == "--checksums") options.Checksums = value(i);
    else if (option == "--check") options.Mode = RunMode::Check, options.Checksums = value(i);
    else if (option == "--record") options.Mode = RunMode::Record, options.Checksums = value(i);
    else if (option == "--once") options.Mode = RunMode::Once, options.Path = value(i);
    else if (option == "--peak-rss") options.Mode = RunMode::PeakRss, options.Path = value(i);
    else if (option == "--log-off") options.LogOff = true;
    else if (option == "--whole-only") options.Mode = RunMode::WholeOnly;
    else if (option == "--no-whole") options.Whole = false;
    else if (option == "--heap") options.WarmHeap = value(i) != "fresh";
    else if (option == "--times") options.Times = std::max(1, std::atoi(value(i).c_str()));
    else Fail("unknown option " + option);
  }
  return options;
}

std::vector<const BenchFile*> ChosenFiles(const Options& options) {
  std::vector<const BenchFile*> chosen;
  for (const BenchFile& file : bench3ds::BenchFiles()) {
    bool wanted = options.Only.empty() ||
                  std::find(options.Only.begin(), options.Only.end(), file.Name) != options.Only.end();
    if (wanted) chosen.push_back(&file);
  }
  return chosen;
}

// ---- The memory a scene keeps ----------------------------------------------

// The bytes of a scene's records and arrays, counted from the scene itself,
// whatever memory they were cut from (heap, pool or huge pages).
uint64_t SceneBytes(const meshpeek::Scene& scene) {
  uint64_t bytes = sizeof(meshpeek::Scene);
  for (const meshpeek::MeshObject* o = scene.FirstObject; o != nullptr; o = o->Next) {
    bytes += sizeof *o + uint64_t(o->VertexCount) * sizeof(meshpeek::Vertex) + uint64_t(o->FaceCount) * sizeof(meshpeek::Face);
  }
  for (const meshpeek::Track* t = scene.FirstTrack; t != nullptr; t = t->Next) {
    bytes += sizeof *t + uint64_t(t->PositionKeyCount) * sizeof *t->PositionKeys +
             uint64_t(t->RotationKeyCount) * sizeof *t->RotationKeys + uint64_t(t->ScaleKeyCount) * sizeof *t->ScaleKeys +
             uint64_t(t->MorphKeyCount) * sizeof *t->MorphKeys + uint64_t(t->FovKeyCount) * sizeof *t->FovKeys +
             uint64_t(t->RollKeyCount) * sizeof *t->RollKeys;
  }
  bytes += uint64_t(scene.MaterialCount) * sizeof(meshpeek::Material) + uint64_t(scene.CameraCount) * sizeof(meshpeek::Camera) +
           uint64_t(scene.LightCount) * sizeof(meshpeek::Light);
  const uint64_t indexed = uint64_t(scene.ObjectCount) + scene.CameraCount + scene.LightCount + scene.MaterialCount +
                           scene.TrackCount;
  return bytes + indexed * sizeof(void*);
}

// The bytes the scene of a log-off load of `name` keeps.
uint64_t KeptBytes(const char* name) {
  SetLog(false);
  meshpeek::Scene* scene = nullptr;
  if (!meshpeek::Load3DS(scene, name)) Fail(std::string(name) + " did not load");
  uint64_t bytes = SceneBytes(*scene);
  meshpeek::Free3DS(scene);
  SetLog(true);
  return bytes;
}

// ---- Peak RSS in a fresh process ------------------------------------------

// A value in kB from /proc/self/status, in bytes.
uint64_t StatusBytes(const char* field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char line[256];
  uint64_t bytes = 0;
  size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024;
  }
  std::fclose(file);
  return bytes;
}

int PeakRssMode(const Options& options) {
  uint64_t before = StatusBytes("VmRSS");
  SetLog(false);
  LoadAndFree(options.Path.c_str());
  std::printf("%llu\n", static_cast<unsigned long long>(StatusBytes("VmHWM") - before));
  return 0;
}

int64_t PeakRssOfLoad(const std::string& path) {
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  std::string command = std::string("'") + self + "' --peak-rss '" + path + "'";
  std::FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  unsigned long long bytes = 0;
  bool read = std::fscanf(child, "%llu", &bytes) == 1;
  return ::pclose(child) == 0 && read ? int64_t(bytes) : -1;
}

// ---- Per-file figures ------------------------------------------------------

// What any loader that builds the scene's records must spend beyond the read:
// one pass of stores over the memory the scene keeps (the load's heap peak
// less the file image), into warm memory, as a memset. The median of 7.
// Keeps the compiler from dropping stores whose results nothing reads.
void KeepStores(void* memory) { asm volatile("" : : "r"(memory) : "memory"); }

double TimeFillFloor(uint64_t bytes) {
  static std::vector<char> memory;
  if (memory.size() < bytes) memory.assign(bytes, 0);  // touched once, so the timed passes meet no page fault
  std::vector<double> times;
  for (int r = 0; r < 7; ++r) {
    double start = Now();
    std::memset(memory.data(), r, bytes);
    KeepStores(memory.data());
    times.push_back(Now() - start);
  }
  return Median(times);
}

// What any loader must spend beyond the read and the stores: a look at every
// chunk's header. A walk of the bench's own over the file image in memory
// visits every chunk, descending into those that hold chunks, decodes
// nothing and stores nothing. Which chunks hold chunks, and after how many
// bytes of data of their own:
int64_t DataBeforeChunks(uint16_t id, const uint8_t* body, uint32_t length) {
  switch (id) {
    case 0x4D4D: case 0x3D3D: case 0x4100: case 0xAFFF: case 0xB000: case 0xB001: case 0xB002: case 0xB003:
    case 0xB004: case 0xB005: case 0xB006: case 0xB007: case 0xA010: case 0xA020: case 0xA030: case 0xA040:
    case 0xA041: case 0xA050: case 0xA052: case 0xA053: case 0xA084: case 0xA200: case 0xA204: case 0xA210:
    case 0xA230: case 0xA220: case 0xA33A: case 0xA33C:
      return 0;
    case 0x4000: {  // a name first
      const void* zero = std::memchr(body, 0, length);
      return zero ? static_cast<const uint8_t*>(zero) - body + 1 : -1;
    }
    case 0x4120:  // a face count and the faces first
      return length >= 2 ? 2 + 8 * int64_t(body[0] | (body[1] << 8)) : -1;
    case 0x4600:  // a light's position first
      return 12;
    default:
      return -1;
  }
}

uint64_t WalkChunks(const uint8_t* image, uint64_t at, uint64_t end, int depth) {
  uint64_t chunks = 0;
  while (end - at >= 6) {
    uint16_t id = uint16_t(image[at] | (image[at + 1] << 8));
    uint32_t length;
    std::memcpy(&length, image + at + 2, sizeof length);
    if (length < 6 || length > end - at) break;
    ++chunks;
    int64_t data = DataBeforeChunks(id, image + at + 6, length - 6);
    if (data >= 0 && uint64_t(data) <= length - 6 && depth < 8) chunks += WalkChunks(image, at + 6 + uint64_t(data), at + length, depth + 1);
    at += length;
  }
  return chunks;
}

struct WalkFigures {
  uint64_t Chunks;
  double Seconds;  // the median of 7 walks over the image in memory
};

WalkFigures TimeChunkWalk(const char* name) {
  std::vector<uint8_t> image(FileBytes(name));
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr || std::fread(image.data(), 1, image.size(), file) != image.size()) Fail(std::string("cannot read ") + name);
  std::fclose(file);
  WalkFigures figures{};
  std::vector<double> times;
  for (int r = 0; r < 7; ++r) {
    double start = Now();
    figures.Chunks = WalkChunks(image.data(), 0, image.size(), 0);
    KeepStores(&figures.Chunks);
    times.push_back(Now() - start);
  }
  figures.Seconds = Median(times);
  return figures;
}

struct FileFigures {
  const BenchFile* File;
  uint64_t FileBytes;
  LogFacts Log;
  double Full, WriteFloor, FullRatio;  // medians of the repetitions
  double Off, ReadFloor, OffRatio;
  uint64_t HeapPeak;  // of a log-off load, beyond the heap in use before it
  uint64_t Kept;      // the bytes of the scene's records and arrays
  double FillFloor;   // one pass of stores over the memory the scene keeps
  WalkFigures Walk;   // a look at every chunk's header
  int64_t RssPeak;    // of a log-off load in a fresh process; -1 when unknown
  int Reps;
};

FileFigures MeasureFile(const BenchFile& file, const std::string& target, int reps) {
  FileFigures figures{};
  figures.File = &file;
  figures.FileBytes = FileBytes(file.Name);
  // The first loads bring the file into the page cache and the code into
  // the caches; they are not timed.
  double start = Now();
  figures.Log = LogOf(file.Name);
  TimeLoad(file.Name, false);
  TimeReadFloor(file.Name);
  // Small files get more repetitions, so that a short burst of other work on
  // the machine cannot move their medians.
  double warmUp = Now() - start;
  figures.Reps = std::max(reps, std::min(kMaxReps, int(kSecondsPerFile / warmUp)));

  std::vector<double> full, writeFloor, fullRatio, off, readFloor, offRatio;
  for (int r = 0; r < figures.Reps; ++r) {
    writeFloor.push_back(TimeWriteFloor(figures.Log.Bytes));
    full.push_back(TimeLoad(file.Name, true));
    std::remove(kLogName);
    readFloor.push_back(TimeReadFloor(file.Name));
    off.push_back(TimeLoad(file.Name, false));
    fullRatio.push_back(full.back() / writeFloor.back());
    offRatio.push_back(off.back() / readFloor.back());
  }
  figures.Full = Median(full);
  figures.WriteFloor = Median(writeFloor);
  figures.FullRatio = Median(fullRatio);
  figures.Off = Median(off);
  figures.ReadFloor = Median(readFloor);
  figures.OffRatio = Median(offRatio);

  SetLog(false);
  bench3ds::StartHeapCount();
  LoadAndFree(file.Name);
  figures.HeapPeak = uint64_t(bench3ds::StopHeapCount());
  figures.Kept = KeptBytes(file.Name);
  figures.FillFloor = TimeFillFloor(figures.Kept);
  figures.Walk = TimeChunkWalk(file.Name);
  SetLog(true);
  figures.RssPeak = PeakRssOfLoad(target);
  return figures;
}

// ---- The formatter ---------------------------------------------------------

struct FormatterFigures {
  uint32_t Values;
  double FormatRate;    // values per second
  double InlineRate;    // the inline form the log's lines use
  double ToCharsRate;   // std::to_chars, fixed, 3 decimals, on the same values
};

template <typename Format>
double ValuesPerSecond(const std::vector<float>& values, Format format) {
  constexpr int kPasses = 8, kReps = 31;
  char buffer[meshpeek::kMaxSingleText];
  size_t written = 0;
  std::vector<double> rates;
  for (int r = 0; r < kReps; ++r) {
    double start = Now();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (float value : values) written += size_t(format(buffer, value) - buffer);
    }
    rates.push_back(double(values.size()) * kPasses / (Now() - start));
  }
  if (written == 0) Fail("the formatter wrote nothing");
  return Median(rates);
}

FormatterFigures MeasureFormatter() {
  const std::vector<float> values = bench3ds::MeshCoordinates(1 << 16);
  FormatterFigures figures{uint32_t(values.size()), 0, 0, 0};
  figures.FormatRate = ValuesPerSecond(values, [](char* out, float v) { return meshpeek::FormatReal(out, v, 3); });
  figures.InlineRate = ValuesPerSecond(values, [](char* out, float v) { return meshpeek::FormatRealFixed<3>(out, v); });
  figures.ToCharsRate = ValuesPerSecond(values, [](char* out, float v) {
    return std::to_chars(out, out + meshpeek::kMaxSingleText, v, std::chars_format::fixed, 3).ptr;
  });
  return figures;
}

// ---- Reporting -------------------------------------------------------------

int GoalsMet = 0, GoalsMissed = 0;

const char* Goal(bool met) {
  ++(met ? GoalsMet : GoalsMissed);
  return met ? "met" : "MISSED";
}

double Mb(uint64_t bytes) { return double(bytes) / 1e6; }

void PrintHeader(int reps, bool warm) {
  double load[3] = {0, 0, 0};
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = 0;
    std::fclose(file);
  }
  std::printf("meshpeek load bench: at least %d repetitions per figure (small files more, see reps); times are\n"
              "medians in ms, ratios the median of the per-repetition ratios to a floor measured right beside them.\n"
              "Machine: %ld cores, load average %.2f.\n"
              "Heap: %s\n\n",
              reps, ::sysconf(_SC_NPROCESSORS_ONLN), load[0],
              warm ? "warm (memory once taken stays in the heap; no page faults after the first load)"
                   : "fresh (big blocks mapped anew for every load and floor, as in a one-load process)");
  std::printf("%-23s %8s %8s | %9s %9s %7s %-6s | %8s %8s %7s %-6s | %4s | %s\n", "file", "size MB", "log/file",
              "full ms", "write ms", "ratio", "<=1.5", "off ms", "read ms", "ratio", "<=2", "reps", "log FNV-1a 64");
}

void PrintFileLine(const FileFigures& f, const char* verdict) {
  std::printf("%-23s %8.2f %8.2f | %9.1f %9.1f %7.2f %-6s | %8.2f %8.2f %7.2f %-6s | %4d | %s %s\n", f.File->Name,
              Mb(f.FileBytes), double(f.Log.Bytes) / double(f.FileBytes), f.Full * 1e3, f.WriteFloor * 1e3,
              f.FullRatio, Goal(f.FullRatio <= kFullGoal), f.Off * 1e3, f.ReadFloor * 1e3, f.OffRatio,
              Goal(f.OffRatio <= kOffGoal), f.Reps, Hex(f.Log.Checksum).c_str(), verdict);
  std::fflush(stdout);
}

// The log-off floor with the records' stores added: when it is already above
// the goal, no loader that builds these records can meet it.
void PrintLeastLogOff(const std::vector<FileFigures>& all) {
  std::printf("\nLeast possible log-off load: one read of the file, plus one pass of stores over the memory the\n"
              "scene keeps (a memset of the bytes of its records and arrays, into warm memory); and with a look\n"
              "at every chunk's header added (a walk of the bench's own over the image, decoding nothing):\n");
  std::printf("  %-23s %9s %9s %9s %10s %9s | %9s %8s %10s\n", "file", "read ms", "kept MB", "fill ms", "least/read",
              "off/least", "chunks", "walk ms", "off/walked");
  for (const FileFigures& f : all) {
    const double least = f.ReadFloor + f.FillFloor;
    const uint64_t kept = f.Kept;
    std::printf("  %-23s %9.2f %9.2f %9.2f %10.2f %9.2f | %9llu %8.2f %10.2f\n", f.File->Name, f.ReadFloor * 1e3,
                Mb(kept), f.FillFloor * 1e3, least / f.ReadFloor, f.Off / least,
                static_cast<unsigned long long>(f.Walk.Chunks), f.Walk.Seconds * 1e3, f.Off / (least + f.Walk.Seconds));
  }
}

void PrintMemory(const FileFigures& f) {
  double heap = double(f.HeapPeak) / double(f.FileBytes);
  std::printf("\nPeak memory of the log-off load of %s (file %.2f MB):\n", f.File->Name, Mb(f.FileBytes));
  std::printf("  heap peak beyond the heap in use before the load (every malloc/calloc/realloc/free during the\n"
              "  load counted with malloc_usable_size): %.2f MB = %.2fx the file; goal <= %.1fx: %s\n",
              Mb(f.HeapPeak), heap, kMemoryGoal, Goal(heap <= kMemoryGoal));
  if (f.RssPeak >= 0) {
    std::printf("  peak RSS increase in a fresh process (VmHWM after the load - VmRSS before): %.2f MB = %.2fx\n",
                Mb(uint64_t(f.RssPeak)), double(f.RssPeak) / double(f.FileBytes));
  }
}

void PrintFormatter(const FormatterFigures& f) {
  std::printf("\nReal-number formatter: meshpeek::FormatReal(value, 3 decimals) on %u mesh coordinates in -1000..1000:\n",
              f.Values);
  std::printf("  %.1f M values/s on one core; goal >= %.0f M: %s (std::to_chars fixed 3 on the same values: %.1f M/s,"
              " FormatReal/to_chars speed %.2f)\n",
              f.FormatRate / 1e6, kFormatGoal / 1e6, Goal(f.FormatRate >= kFormatGoal), f.ToCharsRate / 1e6,
              f.FormatRate / f.ToCharsRate);
  std::printf("  the inline form of the log's lines, meshpeek::FormatRealFixed<3>(value), on the same values: %.1f M/s\n",
              f.InlineRate / 1e6);
}

// The per-byte times of the sizes of each series, with the log and without.
void PrintGrowth(const std::vector<FileFigures>& all) {
  std::map<std::string, std::vector<const FileFigures*>> series;
  for (const FileFigures& f : all) {
    if (f.File->Series[0] != '\0') series[f.File->Series].push_back(&f);
  }
  if (series.empty()) return;
  std::printf("\nGrowth: ns per file byte at each size; goal: largest / smallest <= %.1f\n", kGrowthGoal);
  for (const auto& [name, members] : series) {
    for (bool log : {true, false}) {
      std::printf("  %-13s %-8s", name.c_str(), log ? "full" : "log-off");
      double low = 1e300, high = 0;
      for (const FileFigures* f : members) {
        double perByte = (log ? f->Full : f->Off) * 1e9 / double(f->FileBytes);
        low = std::min(low, perByte);
        high = std::max(high, perByte);
        std::printf("  %5s %7.2f", f->File->Scale, perByte);
      }
      if (members.size() < 2) {
        std::printf("\n");
        continue;
      }
      std::printf("   largest/smallest %.2f: %s\n", high / low, Goal(high / low <= kGrowthGoal));
    }
  }
}

// ---- Whole runs --------------------------------------------------------------

constexpr double kWholeGoal = 1.25;     // meshpeek against its floor
constexpr double kWholeOffGoal = 1.5;   // the log-off load against its floor
constexpr double kWholeSecondsPerFile = 3.0;
constexpr const char* kPeerNames[] = {"peer_lib3ds", "peer_assimp"};
constexpr int kPeers = 2;

struct RunTimes {
  double Elapsed = 0, User = 0, System = 0;
  double Faults = 0;  // minor page faults
  bool Ok = false;    // exit status 0
};

double Seconds(const struct timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; }

// Runs `args` (args[0] a path) as a fresh process with its output discarded,
// and times it from the spawn to its end.
RunTimes RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  static char* noEnvironment[] = {nullptr};
  RunTimes times;
  double start = Now();
  pid_t pid;
  int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) Fail("cannot run " + args[0]);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) Fail("lost " + args[0]);
  times.Elapsed = Now() - start;
  times.User = Seconds(usage.ru_utime);
  times.System = Seconds(usage.ru_stime);
  times.Faults = double(usage.ru_minflt);
  times.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return times;
}

std::string ProgramDir() {
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) Fail("cannot find the bench's own folder");
  std::string path(self, size_t(length));
  return path.substr(0, path.rfind('/'));
}

bool Runnable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

struct WholePrograms {
  std::string Meshpeek, Floor, LogOff;
  std::string Peers[kPeers];  // empty when not built
};

WholePrograms FindWholePrograms() {
  const std::string dir = ProgramDir();
  WholePrograms programs{dir + "/../driver/meshpeek", dir + "/whole_floor", dir + "/logoff_run", {}};
  for (const std::string* path : {&programs.Meshpeek, &programs.Floor, &programs.LogOff}) {
    if (!Runnable(*path)) Fail("cannot find " + *path + " (cmake --build build-bench --target whole_run_programs)");
  }
  for (int p = 0; p < kPeers; ++p) {
    if (Runnable(dir + "/" + kPeerNames[p])) programs.Peers[p] = dir + "/" + kPeerNames[p];
  }
  return programs;
}

// The medians of one program's repetitions.
struct RunMedians {
  double Elapsed = 0, User = 0, System = 0, Faults = 0;
  bool Ok = true;  // every repetition exited with 0
};

RunMedians MediansOf(const std::vector<RunTimes>& runs) {
  std::vector<double> elapsed, user, system, faults;
  RunMedians medians;
  for (const RunTimes& run : runs) {
    elapsed.push_back(run.Elapsed);
    user.push_back(run.User);
    system.push_back(run.System);
    faults.push_back(run.Faults);
    medians.Ok = medians.Ok && run.Ok;
  }
  if (runs.empty()) return RunMedians{0, 0, 0, 0, false};
  medians.Elapsed = Median(elapsed);
  medians.User = Median(user);
  medians.System = Median(system);
  medians.Faults = Median(faults);
  return medians;
}

struct WholeFigures {
  const BenchFile* File;
  RunMedians Meshpeek, LogFloor, LogOff, OffFloor, Peers[kPeers];
  double LogRatio, OffRatio;  // medians of the per-repetition ratios
  int Reps;
};

WholeFigures MeasureWholeRuns(const WholePrograms& programs, const BenchFile& file, uint64_t logBytes, uint64_t kept,
                              int reps) {
  const std::string name = file.Name;
  const std::vector<std::string> meshpeek{programs.Meshpeek, name};
  const std::vector<std::string> logFloor{programs.Floor, "--log", name, std::to_string(logBytes), kFloorName};
  const std::vector<std::string> logOff{programs.LogOff, name};
  const std::vector<std::string> offFloor{programs.Floor, "--off", name, std::to_string(kept)};
  // The first runs leave the previous log and the floor's file in the
  // folder, as a user's folder holds the log of the run before.
  double start = Now();
  RunProgram(logFloor);
  if (!RunProgram(meshpeek).Ok) Fail("meshpeek failed on " + name);
  RunProgram(offFloor);
  RunProgram(logOff);
  WholeFigures figures{};
  figures.File = &file;
  figures.Reps = std::max(reps, std::min(kMaxReps, int(kWholeSecondsPerFile / (Now() - start))));
  std::vector<RunTimes> runs[4 + kPeers];
  std::vector<double> logRatios, offRatios;
  for (int r = 0; r < figures.Reps; ++r) {
    runs[0].push_back(RunProgram(logFloor));
    runs[1].push_back(RunProgram(meshpeek));
    runs[2].push_back(RunProgram(offFloor));
    runs[3].push_back(RunProgram(logOff));
    for (int p = 0; p < kPeers; ++p) {
      if (!programs.Peers[p].empty()) runs[4 + p].push_back(RunProgram({programs.Peers[p], name}));
    }
    logRatios.push_back(runs[1].back().Elapsed / runs[0].back().Elapsed);
    offRatios.push_back(runs[3].back().Elapsed / runs[2].back().Elapsed);
  }
  figures.LogFloor = MediansOf(runs[0]);
  figures.Meshpeek = MediansOf(runs[1]);
  figures.OffFloor = MediansOf(runs[2]);
  figures.LogOff = MediansOf(runs[3]);
  for (int p = 0; p < kPeers; ++p) figures.Peers[p] = MediansOf(runs[4 + p]);
  figures.LogRatio = Median(logRatios);
  figures.OffRatio = Median(offRatios);
  return figures;
}

void PrintWholeHeader(const WholePrograms& programs) {
  std::printf("\nWhole runs: fresh processes, the file in the page cache, the log written over the previous run's\n"
              "log; medians in ms (user and system time and minor page faults as rusage gives them), ratios the\n"
              "median of the per-repetition ratios. Peers (load, no log, exit):");
  for (int p = 0; p < kPeers; ++p) std::printf(" %s%s", kPeerNames[p], programs.Peers[p].empty() ? " (not built)" : "");
  std::printf("\n%-23s | %8s %8s %7s %-6s %7s %7s %7s | %8s %8s %7s %-6s | %8s %8s %-6s | %4s\n", "file", "meshpeek",
              "floor", "ratio", "<=1.25", "user", "sys", "faults", "log-off", "floor", "ratio", "<=1.5", "lib3ds",
              "assimp", "faster", "reps");
}

void PrintWholeLine(const WholeFigures& f) {
  double fastestPeer = 0;
  char peers[kPeers][16];
  for (int p = 0; p < kPeers; ++p) {
    const RunMedians& peer = f.Peers[p];
    if (peer.Elapsed > 0 && peer.Ok) {
      std::snprintf(peers[p], sizeof peers[p], "%.1f", peer.Elapsed * 1e3);
      if (fastestPeer == 0 || peer.Elapsed < fastestPeer) fastestPeer = peer.Elapsed;
    } else {
      std::snprintf(peers[p], sizeof peers[p], "%s", peer.Elapsed > 0 ? "failed" : "-");
    }
  }
  const char* faster = fastestPeer == 0 ? "-" : Goal(f.Meshpeek.Elapsed < fastestPeer);
  std::printf("%-23s | %8.1f %8.1f %7.2f %-6s %7.1f %7.1f %7.0f | %8.1f %8.1f %7.2f %-6s | %8s %8s %-6s | %4d\n",
              f.File->Name, f.Meshpeek.Elapsed * 1e3, f.LogFloor.Elapsed * 1e3, f.LogRatio,
              Goal(f.LogRatio <= kWholeGoal), f.Meshpeek.User * 1e3, f.Meshpeek.System * 1e3, f.Meshpeek.Faults,
              f.LogOff.Elapsed * 1e3, f.OffFloor.Elapsed * 1e3, f.OffRatio, Goal(f.OffRatio <= kWholeOffGoal),
              peers[0], peers[1], faster, f.Reps);
  std::printf("%-23s | %8s floor: user %.1f sys %.1f faults %.0f; log-off: user %.1f sys %.1f faults %.0f;"
              " its floor: faults %.0f\n",
              "", "", f.LogFloor.User * 1e3, f.LogFloor.System * 1e3, f.LogFloor.Faults, f.LogOff.User * 1e3,
              f.LogOff.System * 1e3, f.LogOff.Faults, f.OffFloor.Faults);
  std::fflush(stdout);
}

// The log and kept bytes of each file: from the in-process figures when
// there are any, else measured here.
struct WholeInput {
  const BenchFile* File;
  uint64_t LogBytes, Kept;
};

void RunWholeSection(const std::vector<WholeInput>& inputs, int reps) {
  const WholePrograms programs = FindWholePrograms();
  PrintWholeHeader(programs);
  for (const WholeInput& input : inputs) {
    PrintWholeLine(MeasureWholeRuns(programs, *input.File, input.LogBytes, input.Kept, reps));
  }
}

// ---- Modes -----------------------------------------------------------------

int BenchMode(const Options& options) {
  std::map<std::string, LogFacts> recorded;
  if (!options.Checksums.empty()) recorded = ReadChecksums(options.Checksums);
  std::string files = Absolute(options.Files);
  WorkFolder folder = EnterWorkFolder(options.Temp);
  PrintHeader(options.Reps, options.WarmHeap);
  std::vector<FileFigures> all;
  int different = 0;
  for (const BenchFile* file : ChosenFiles(options)) {
    std::string target = files + "/" + file->Name;
    LinkInto(folder, target, file->Name);
    all.push_back(MeasureFile(*file, target, options.Reps));
    const char* verdict = options.Checksums.empty() ? "" : Verdict(recorded, file->Name, all.back().Log);
    different += std::strcmp(verdict, "DIFFERENT") == 0;
    PrintFileLine(all.back(), verdict);
  }
  for (const FileFigures& f : all) {
    if (std::strcmp(f.File->Name, "mesh_heavy.3ds") == 0) PrintMemory(f);
  }
  PrintLeastLogOff(all);
  PrintFormatter(MeasureFormatter());
  PrintGrowth(all);
  if (options.Whole) {
    std::vector<WholeInput> inputs;
    for (const FileFigures& f : all) {
      inputs.push_back({f.File, f.Log.Bytes, f.Kept});
    }
    RunWholeSection(inputs, options.Reps);
  }
  LeaveWorkFolder(folder);
  if (!options.Checksums.empty()) {
    std::printf("\nLog byte-identity against %s: %s\n", options.Checksums.c_str(),
                different ? "SOME LOGS DIFFER" : "no log differs");
  }
  std::printf("\nGoals: %d met, %d missed.\n", GoalsMet, GoalsMissed);
  return different ? 1 : 0;
}

// --whole-only: the whole runs alone.
int WholeOnlyMode(const Options& options) {
  std::string files = Absolute(options.Files);
  WorkFolder folder = EnterWorkFolder(options.Temp);
  std::vector<WholeInput> inputs;
  for (const BenchFile* file : ChosenFiles(options)) {
    LinkInto(folder, files + "/" + file->Name, file->Name);
    inputs.push_back({file, LogOf(file->Name).Bytes, KeptBytes(file->Name)});
  }
  RunWholeSection(inputs, options.Reps);
  LeaveWorkFolder(folder);
  std::printf("\nGoals: %d met, %d missed.\n", GoalsMet, GoalsMissed);
  return 0;
}

// --check and --record: one full load per file, nothing timed.
int ChecksumMode(const Options& options) {
  std::string files = Absolute(options.Files);
  std::map<std::string, LogFacts> recorded = ReadChecksums(options.Checksums);
  WorkFolder folder = EnterWorkFolder(options.Temp);
  std::map<std::string, LogFacts> current;
  int mismatches = 0;
  for (const BenchFile* file : ChosenFiles(options)) {
    LinkInto(folder, files + "/" + file->Name, file->Name);
    LogFacts facts = LogOf(file->Name);
    current[file->Name] = facts;
    const char* verdict = Verdict(recorded, file->Name, facts);
    if (options.Mode == RunMode::Check) {
      mismatches += std::strcmp(verdict, "same") != 0;
      std::printf("%-23s log %11llu bytes  FNV-1a 64 %s  %s\n", file->Name, static_cast<unsigned long long>(facts.Bytes),
                  Hex(facts.Checksum).c_str(), verdict);
      // The same log with the whole-scene reading on, through the load API.
      LogFacts whole = WholeSceneLogOf(file->Name);
      const char* wholeVerdict = Verdict(recorded, file->Name, whole);
      mismatches += std::strcmp(wholeVerdict, "same") != 0;
      std::printf("%-23s log %11llu bytes  FNV-1a 64 %s  %s (load API, whole scene on)\n", "",
                  static_cast<unsigned long long>(whole.Bytes), Hex(whole.Checksum).c_str(), wholeVerdict);
      std::fflush(stdout);
    }
  }
  LeaveWorkFolder(folder);
  if (options.Mode == RunMode::Check) {
    std::printf("%s\n", mismatches ? "Log check FAILED: the logs differ from the recorded ones."
                                   : "Log check passed: every log is byte for byte the recorded one.");
    return mismatches ? 1 : 0;
  }
  for (const auto& [name, facts] : current) recorded[name] = facts;
  std::FILE* out = std::fopen(options.Checksums.c_str(), "w");
  if (out == nullptr) Fail("cannot write " + options.Checksums);
  std::fprintf(out, "# Log checksums of the bench files: name, FNV-1a 64 of 3dsload.log, log bytes.\n");
  std::fprintf(out, "# Written by scripts/bench.sh --record; scripts/bench.sh --check compares against them.\n");
  for (const auto& [name, facts] : recorded) {
    std::fprintf(out, "%s %s %llu\n", name.c_str(), Hex(facts.Checksum).c_str(), static_cast<unsigned long long>(facts.Bytes));
  }
  std::fclose(out);
  std::printf("Recorded the log checksums of %zu files in %s\n", current.size(), options.Checksums.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  SetHeapRegime(options.WarmHeap);
  switch (options.Mode) {
    case RunMode::Bench: return BenchMode(options);
    case RunMode::Check:
    case RunMode::Record: return ChecksumMode(options);
    case RunMode::Once:
      SetLog(!options.LogOff);
      for (int i = 0; i < options.Times; ++i) LoadAndFree(options.Path.c_str());
      return 0;
    case RunMode::PeakRss: return PeakRssMode(options);
    case RunMode::WholeOnly: return WholeOnlyMode(options);
  }
  return 0;
}
