// System calls that Debian's emscripten (3.1.6) declares but does not
// provide. The module writes no file on a disk: the log goes to a callback,
// the .glb to a device of the in-memory file system.
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {

// Only the log file's page-cache tuning calls it, which the module never
// reaches (its loads write no log file).
int sync_file_range(int, off_t, off_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

// The safe output writer's temporary names, which fall back on the clock and
// a counter without it (the module writes its .glb to a device, with no
// temporary file; and no random source is asked for, which Node.js 18 does
// not offer the module without a flag).
ssize_t getrandom(void*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

}  // extern "C"
