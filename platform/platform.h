// The few services qondel and its companion programs need from the system
// they run on.
//
// Each platform implements this interface in one source file of its own
// (platform_posix.cc, platform_win32.cc, platform_dos.cc), chosen by the
// build.  The streams here are raw bytes: the text conventions (CR dropped
// and Ctrl-Z ending the input, LF written as CR LF) are applied by the
// shared stream code, so every platform behaves the same.
#ifndef QONDEL_PLATFORM_PLATFORM_H_
#define QONDEL_PLATFORM_PLATFORM_H_

#include <stddef.h>

/// Stream numbers for plat_write.
enum { PLAT_STDOUT = 1, PLAT_STDERR = 2 };

/// Fixed storage for the stream layer, owned by the platform and sized for
/// its memory.  Valid for the whole process.  Each platform file says why
/// its sizes are what they are; whatever they are, the input storage holds
/// at least TEXT_IN_MIN_STORAGE bytes (text/stream.h), and neither size
/// changes what is written, only how many raw reads and writes it takes.
struct plat_buffers {
  unsigned char* in;   ///< input block storage
  size_t in_size;
  unsigned char* out;  ///< output block storage
  size_t out_size;
};

/// Prepares the standard streams (binary mode where the system has text
/// modes).  Called once, first thing in main.
void plat_start();

/// The platform's stream storage.
plat_buffers plat_storage();

/// 1 when standard input is a character device (a console, a terminal, the
/// null device, ...) rather than a file or a pipe; otherwise 0.
int plat_stdin_is_device();

/// Reads at most `size` raw bytes of standard input into `buf`.  Returns the
/// number of bytes read, 0 at the end of the input, or -1 on failure (the
/// reason is then in plat_error_text).  Interrupted reads are retried.
long plat_read(void* ctx, unsigned char* buf, size_t size);

/// Writes all `size` bytes of `buf` to stream `fd`, retrying short and
/// interrupted writes.  Returns 0, or -1 on failure (reason in
/// plat_error_text).  A write of 0 bytes writes nothing and succeeds.  When
/// the system takes none of a nonzero count and reports no error, no
/// progress is possible: that is a failure, told as a full device.
int plat_write(void* ctx, int fd, const void* buf, size_t size);

/// Text describing why the last call of this interface that returned -1
/// failed.
///
/// plat_read, plat_write and this take the text streams' callback form (text/stream.h); the
/// context `ctx` is not used.
const char* plat_error_text(void* ctx = nullptr);

/// Makes standard input read from the file at `path` from now on.  Returns
/// 0, or -1 when it cannot be opened (reason in plat_error_text).
int plat_open_input(const char* path);

/// Lets go of the file standard input reads (plat_open_input), putting the
/// null device in its place, so that the file can be replaced whole: a
/// system such as Windows renames no file over one that is open.
void plat_close_input();

/// Bytes standard input holds when it is a file, for a reader to make room
/// for them at once; 0 when it is not a file or the size is not known.
/// Only a hint: the reading goes on to the end, whatever it says.
size_t plat_input_size();

// Files beyond the standard streams, for the companion programs (the
// checker and the reducer); qondel itself uses none, and on DOS, where no
// program but qondel runs, each fails.

/// Reads the file at `path` whole, handing its bytes to `take` a block at a
/// time.  Returns 0, or -1 when it cannot be opened or read (reason in
/// plat_error_text).
int plat_read_file(const char* path,
                   void (*take)(void* ctx, const unsigned char* bytes,
                                size_t size),
                   void* ctx);

/// How plat_may_write judges a file the user asks a program to write.
enum plat_write_rule {
  /// As the shell's `>` does: the system's own answer, by which the
  /// superuser may write any file.
  PLAT_AS_SHELL,
  /// For rewriting a file in place (a fix, a reduction, a backup beside
  /// it): as PLAT_AS_SHELL, and besides, a file whose permissions let no
  /// one write it is refused to the superuser too, since a read-only file
  /// is how a version-control system with locking says "not checked out".
  PLAT_IN_PLACE,
};

/// 0 when the user may write the file at `path` (the file a symbolic link
/// leads to) by `rule`, or when there is no file there yet; -1 when not
/// (reason in plat_error_text: "Permission denied", or why the system
/// refuses, such as a read-only file system).  Asked before anything is
/// written, so that a refused file leaves no backup or new file behind.
int plat_may_write(const char* path, plat_write_rule rule);

/// Makes the file at `path` hold exactly the `size` bytes at `bytes`: they
/// are written to a new file beside it (PATH.new-PID), flushed to the disk
/// and then put in its place in one step, so that a crash leaves the old
/// file or the new one, never half of either.  A file the user may not
/// rewrite (plat_may_write, PLAT_IN_PLACE) is refused first.  The new file
/// keeps the old one's permissions where the system has them.  A symbolic
/// link stays one: the file it leads to is the one replaced.  A path that
/// names no regular file but a device or a pipe cannot be replaced: the
/// bytes are written into it.  Returns 0, or -1 (reason in
/// plat_error_text; the new file is removed).
int plat_replace_file(const char* path, const void* bytes, size_t size);

/// plat_replace_file with the new bytes read from `read` a block at a time
/// until it returns 0 (a negative count fails the replacement, reason in
/// plat_error_text), so that a file of any size is written in fixed memory.
int plat_replace_file_from(const char* path,
                           long (*read)(void* ctx, unsigned char* buf,
                                        size_t size),
                           void* ctx);

/// Writes what `read` gives (as plat_replace_file_from takes it) into the
/// file at `path` as the shell's `>` does: an existing file is opened and
/// emptied, so that it keeps its permissions, owner and hard links and a
/// symbolic link leads to it still; a missing one is made with the
/// permissions the system gives new files (0666 less the umask on POSIX).
/// The system decides who may write it (PLAT_AS_SHELL).  Not in one step:
/// a failure midway leaves the bytes written up to it, as `>` would; a
/// caller that must not leave a file half written gathers everything
/// first.  Returns 0, or -1 (reason in plat_error_text).
int plat_write_file_from(const char* path,
                         long (*read)(void* ctx, unsigned char* buf,
                                      size_t size),
                         void* ctx);

/// Makes a temporary file, open for reading and writing, where a companion
/// program keeps what it must write later in another order.  No other
/// program can open it by a name or make it first: on POSIX it is made
/// with mode 0600 and a name no one can guess in $TMPDIR (or /tmp) and
/// unlinked at once; on Windows it is deleted when it is closed.  It goes
/// when it is closed or the process ends.  Returns its handle, or -1
/// (reason in plat_error_text; on DOS always).
int plat_temp_file();

/// Writes all `size` bytes of `bytes` at the end of temporary file `temp`.
/// Returns 0, or -1 (reason in plat_error_text).
int plat_temp_write(int temp, const void* bytes, size_t size);

/// Moves back to the start of temporary file `temp`, to read it from
/// there.  Returns 0, or -1 (reason in plat_error_text).
int plat_temp_rewind(int temp);

/// Reads at most `size` bytes of temporary file `temp` into `buf`: the
/// count, 0 at its end, or -1 (reason in plat_error_text).
long plat_temp_read(int temp, unsigned char* buf, size_t size);

/// Closes temporary file `temp`, which goes with it.
void plat_temp_close(int temp);

/// The system's own line end for messages and listings ("\n" or "\r\n").
const char* plat_line_end();

/// Value of environment variable `name`, found by exact, case-sensitive
/// name; null when it is not set.  An empty name and a name holding '=' are
/// never set, whatever the environment holds.
const char* plat_getenv(const char* name);

/// Sets environment variable `name` to `value` for the rest of the process,
/// or removes it when `value` is null, so that plat_getenv answers with it.
/// Values plat_getenv returned before may no longer be valid.  Returns 0,
/// or -1 when the name is empty or holds '=', or the system cannot do it
/// (DOS: a program cannot change its environment copy).
int plat_setenv(const char* name, const char* value);

/// A variable plat_getenv answers for from its caller's memory.
struct plat_env_entry {
  const char* name;
  const char* value;  ///< null: the variable is not set
};

/// Puts the `count` variables of `table` before the environment: until the
/// next call, plat_getenv answers for each name in it (found by its exact
/// name, as in the environment) with its entry's value, and looks in the
/// environment only for other names.  A count of 0 ends it.  The table
/// stays the caller's, which may change its values in place and must keep
/// it until the overlay ends; nothing is copied and nothing changes in the
/// environment itself.  Returns 0, or -1 where plat_getenv cannot answer
/// this way (Windows, where the system matches names without regard to
/// case; DOS): the caller then sets the variables with plat_setenv.
int plat_env_overlay(const plat_env_entry* table, size_t count);

/// Ends the process with `status`.  Does not flush anything.
[[noreturn]] void plat_exit(int status);

#endif  // QONDEL_PLATFORM_PLATFORM_H_
