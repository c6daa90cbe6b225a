// MESHPEEK: loads one .3DS file and says on the console how the load went.
// The debug log "3dsload.log" is written by the loader.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meshpeek/meshpeek.h"

namespace {

constexpr int kStatusConsoleFailed = 2;

// The program's one scene. A scene handed out by a failed load is not
// released; it stays referenced here until the program ends.
meshpeek::Scene* LoadedScene = nullptr;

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
  int failure = meshpeek::LogError3DS();
  if (failure != 0) std::fprintf(stderr, "meshpeek: cannot write 3dsload.log: %s\n", std::strerror(failure));
}

// A program stopped by a signal leaves no unfinished log file beside the
// old log, and then ends by the signal as it would have.
void EndBySignal(int signal) {
  meshpeek::RemoveUnfinishedLog3DS();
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
  meshpeek::SetIoTuning3DS(meshpeek::kIoTuningAll);
  if (!meshpeek::Load3DS(LoadedScene, argv[1])) {
    WriteConsoleLine("ERROR! ", meshpeek::ErrorText3DS(meshpeek::GetError3DS()));
    ReportLogFailure();
    return 0;
  }
  WriteConsoleLine("Everything went OK.");
  ReportLogFailure();
  meshpeek::Free3DS(LoadedScene);
  return 0;
}
