/*
 * Turns one input into a load result, then into message lines and a verdict for the tool to act
 * on. Standard input is read once into a StandardInput, which the three-argument LoadInput can
 * then use for "-"; files bypass it. Both routes fill the same InputLoad, so TellLoad needs the
 * input's name only for wording and to decide whether a path can be probed again.
 */
#include "input_load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command_line.h"

namespace meshpeek::tools {

StandardInput ReadStandardInput() {
  StandardInput in;
  in.Bytes = ReadBounded(0, StandardInputCap());
  // A read error takes precedence over the size cap; a failure with neither mark counts as ENOMEM.
  if (!in.Bytes.Ok()) in.Error = in.Bytes.Errno != 0 ? in.Bytes.Errno : in.Bytes.TooLarge ? EFBIG : ENOMEM;
  return in;
}

InputLoad LoadInput(const std::string& input, const StandardInput& in, meshpeek::LoadOptions options) {
  InputLoad load;
  if (input != "-") {
    // Successful calls need not reset errno, so a value left from earlier work would otherwise be
    // taken for this load's.
    errno = 0;
    load.Result = meshpeek::LoadFile(input.c_str(), options);
    load.LoadErrno = errno;
    return load;
  }
  if (in.Error != 0) {  // beyond the loader's cap or the memory: code 4 or 5, as the loader gives for a file
    // Input beyond the cap has Errno 0, so it gets kErrorNoMemory while InputError keeps EFBIG for
    // the message.
    load.Result.Error = in.Bytes.Errno != 0 ? meshpeek::kErrorCannotRead : meshpeek::kErrorNoMemory;
    load.InputError = in.Error;
    return load;
  }
  // `options` is a copy, so the caller's SourceName stays unchanged.
  options.SourceName = "-";
  load.Result = meshpeek::LoadMemory(in.Bytes.Data.get(), in.Bytes.Size, options);
  return load;
}

InputLoad LoadInput(const std::string& input, const meshpeek::LoadOptions& options) {
  StandardInput in;
  if (input == "-") in = ReadStandardInput();
  return LoadInput(input, in, options);
}

namespace {

// Why `input` could not be opened or read, as the system says it when it
// opens no more: " (REASON)", or "" when it opens.
std::string OpenReason(const std::string& input) {
  std::FILE* probe = std::fopen(input.c_str(), "rb");
  if (probe == nullptr) return std::string(" (") + std::strerror(errno) + ")";
  std::fclose(probe);
  return "";
}

}  // namespace

LoadVerdict TellLoad(const char* program, const std::string& input, const InputLoad& load, bool strict,
                     std::string& say) {
  const meshpeek::LoadResult& result = load.Result;
  const std::string lead = std::string(program) + ": ";
  const std::string name = InputName(input);
  // kErrorNot3DS refuses even when a scene came back.
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) {
    std::string why = result.Message();
    if (load.InputError != 0) {
      why += std::string(" (") + std::strerror(load.InputError) + ")";
    } else if (input != "-" &&
               (result.Error == meshpeek::kErrorCannotOpen || result.Error == meshpeek::kErrorCannotRead)) {
      why += OpenReason(input);
    }
    say += lead + name + ": " + why + "\n";
    return LoadVerdict::kRefused;
  }
  if (result.Error == 0) return LoadVerdict::kWhole;
  say += lead + "warning: " + name + ": " + result.Message() + "\n";
  for (const meshpeek::Warning& w : result.Warnings) {
    char where[64];
    // With 32-bit values the text needs at most 38 characters, so it fits `where` uncut.
    std::snprintf(where, sizeof where, " (chunk %04X at offset %u)", unsigned(w.ChunkId()), unsigned(w.ChunkOffset));
    say += lead + "warning: " + w.Text + where + "\n";
  }
  // Strict mode refuses only after the warnings are appended, so the user still sees what was
  // damaged.
  if (strict) {
    say += lead + name + ": not converted (--strict)\n";
    return LoadVerdict::kRefused;
  }
  say += lead + "converting what was read\n";
  return LoadVerdict::kDamaged;
}

}  // namespace meshpeek::tools
