// MESHPEEK: loads one .3DS file and says on the console how the load went.
// The debug log "3dsload.log" is written by the loader.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader3ds.h"

namespace {

constexpr int kStatusConsoleFailed = 2;

// The program's one scene. A scene handed out by a failed load is not
// released; it stays referenced here until the program ends.
l3ds::Scene* LoadedScene = nullptr;

// One console line: the "»" byte (0xAF), `text`, CR LF. A console that cannot
// be written to ends the program at once.
void WriteConsoleLine(const char* first, const char* second = "") {
  bool written = std::fputs("\xAF ", stdout) >= 0 && std::fputs(first, stdout) >= 0 &&
                 std::fputs(second, stdout) >= 0 && std::fputs("\r\n", stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) std::_Exit(kStatusConsoleFailed);
}

// A log that could not be written whole is said on standard error; the
// console line on standard output stays what it is.
void ReportLogFailure() {
  int failure = l3ds::LogError3DS();
  if (failure != 0) std::fprintf(stderr, "meshpeek: cannot write 3dsload.log: %s\n", std::strerror(failure));
}

// A program stopped by a signal leaves no unfinished log file beside the
// old log, and then ends by the signal as it would have.
void EndBySignal(int signal) {
  l3ds::RemoveUnfinishedLog3DS();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveUnfinishedLogOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program started (nohup) stays ignored.
    if (std::signal(signal, EndBySignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    WriteConsoleLine("ERROR! Usage: MESHPEEK <filename.3DS>");
    return 1;
  }
  RemoveUnfinishedLogOnSignals();
  // One load in a process of its own: the threads and the page-cache calls
  // pay for themselves here.
  l3ds::SetIoTuning3DS(l3ds::kIoTuningAll);
  if (!l3ds::Load3DS(LoadedScene, argv[1])) {
    WriteConsoleLine("ERROR! ", l3ds::ErrorText3DS(l3ds::GetError3DS()));
    ReportLogFailure();
    return 0;
  }
  WriteConsoleLine("Everything went OK.");
  ReportLogFailure();
  l3ds::Free3DS(LoadedScene);
  return 0;
}
