// Running out of memory after a file is loaded: an exit status and a message
// naming the file, never an uncaught exception (abort, exit status 134).
//
//   int main(...) {
//     ...
//     return meshpeek::tools::ExitOnMemoryFailure("meshpeek-gltf", input, 1, [&] { return Convert(a); });
//   }
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace meshpeek::tools {

// Whether `failure` is a failure to get memory: std::bad_alloc (with
// std::bad_array_new_length), or std::length_error, which a container throws
// for a size beyond what it can hold (a count from a hostile file).
bool IsMemoryFailure(const std::exception& failure);

// The line told for such a failure: "PROGRAM: SUBJECT: not enough memory
// (WHAT)\n".
std::string MemoryFailureLine(const char* program, const std::string& subject, const std::exception& failure);

// Returns work(); when it throws a memory failure, writes MemoryFailureLine
// to standard error and returns `status` instead. Other exceptions pass.
int ExitOnMemoryFailure(const char* program, const std::string& subject, int status,
                        const std::function<int()>& work);

}  // namespace meshpeek::tools
