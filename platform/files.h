// Files for the hosted programs (the checker), one source file per system
// beside the platform layer's own (files_posix.cc, files_win32.cc), chosen
// by the build.  Kept apart from platform.h so that nothing of it goes into
// qondel, which needs no file but its standard streams; DOS has none.
#ifndef QONDEL_PLATFORM_FILES_H_
#define QONDEL_PLATFORM_FILES_H_

#include <stddef.h>

/// Reads the file at `path` whole, handing its bytes to `take` a block at a
/// time.  Returns 0, or -1 when it cannot be opened or read (reason in
/// plat_file_error_text).
int plat_read_file(const char* path,
                   void (*take)(void* ctx, const unsigned char* bytes,
                                size_t size),
                   void* ctx);

/// Makes the file at `path` hold exactly the `size` bytes at `bytes`: they
/// are written to a new file beside it (PATH.new-PID), which is flushed to
/// the disk and then renamed over `path`, so that a crash leaves the old
/// file or the new one, never half of either.  The new file keeps the old
/// one's permissions.  Returns 0, or -1 (reason in plat_file_error_text;
/// the new file is removed).
int plat_replace_file(const char* path, const void* bytes, size_t size);

/// Why the last of these failed.
const char* plat_file_error_text();

#endif  // QONDEL_PLATFORM_FILES_H_
