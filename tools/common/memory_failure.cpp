/*
 * Runs a tool's work and turns running out of memory into one line on standard error and a chosen
 * exit status.
 */
#include "memory_failure.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace meshpeek::tools {

bool IsMemoryFailure(const std::exception& failure) {
  return dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
         dynamic_cast<const std::length_error*>(&failure) != nullptr;
}

std::string MemoryFailureLine(const char* program, const std::string& subject, const std::exception& failure) {
  const char* what = dynamic_cast<const std::length_error*>(&failure) != nullptr ? "a size beyond what memory holds"
                                                                                 : "an allocation failed";
  return std::string(program) + ": " + subject + ": not enough memory (" + what + ")\n";
}

int ExitOnMemoryFailure(const char* program, const std::string& subject, int status,
                        const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::exception& failure) {
    // A bare throw passes on the original exception with its own type, which throwing `failure`
    // would slice to std::exception.
    if (!IsMemoryFailure(failure)) throw;
    // Building the line allocates too: when even that fails, a fixed one.
    std::string line;
    try {
      line = MemoryFailureLine(program, subject, failure);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s: not enough memory\n", program);
      return status;
    }
    // Written with fputs, not as a format, so a percent sign in the subject is printed as it
    // stands.
    std::fputs(line.c_str(), stderr);
    return status;
  }
}

}  // namespace meshpeek::tools
