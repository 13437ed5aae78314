// A spool: bytes kept to be read back later, in the order they came.
//
// Built on the platform layer's temporary files (platform.h), the same on
// every system that has them; DOS, where only qondel runs, builds none.
#ifndef QONDEL_PLATFORM_SPOOL_H_
#define QONDEL_PLATFORM_SPOOL_H_

#include <stddef.h>

#include <string>

/// Bytes a spool keeps in memory before it moves them to a temporary file:
/// no temporary file for most templates, and fixed memory past it.
const size_t PLAT_SPOOL_MEMORY = 4 * 1024 * 1024;

/// Bytes written, then read back in order as many times as wanted: in
/// memory up to a cap, past it in a nameless temporary file
/// (plat_temp_file) written a block at a time, so that memory stays fixed
/// whatever their size.  Nothing written is ever lost: where the file
/// cannot be made or written, the bytes it did not take stay in memory, as
/// does every byte written after that, and error() tells why.  A writer
/// that has no use for the bytes once the file failed stops writing.
class plat_spool {
 public:
  /// `cap`: bytes kept in memory before the file is made.
  explicit plat_spool(size_t cap = PLAT_SPOOL_MEMORY);
  ~plat_spool();
  plat_spool(const plat_spool&) = delete;
  plat_spool& operator=(const plat_spool&) = delete;

  /// Adds `size` bytes after the others.  Returns 0, or -1 once the file
  /// has failed (the bytes are kept all the same).
  int write(const void* bytes, size_t size) {
    // Most writes stay in memory: taken here, without a call.
    if (fd_ >= 0 || failed_ || mem_.size() + size > cap_)
      return write_past(bytes, size);
    mem_.append(static_cast<const char*>(bytes), size);
    return 0;
  }
  /// Moves what is held to the temporary file now, and every later byte
  /// there, as passing the cap does.  Returns 0, or -1 (reason in error()).
  int to_file();
  /// Ends the writing (nothing is written after it but after clear()) and
  /// goes back to the first byte, to read them all; again, to read them
  /// again.  Returns 0, or -1 when the file cannot
  /// be read from its start (reason in error()).
  int rewind();
  /// Reads at most `size` bytes after those read since rewind() into `buf`:
  /// the count, 0 after the last, or -1 (reason in error()).
  long read(unsigned char* buf, size_t size);
  /// Sets `*bytes` to the next bytes after those read since rewind(),
  /// without a copy where they are in memory: their count, 0 after the
  /// last, or -1 (reason in error()).  Valid until the next call.
  long next(const char** bytes);
  /// read() in plat_replace_file_from's form, `ctx` the spool; a failure
  /// leaves its reason in plat_error_text.
  static long read_from(void* ctx, unsigned char* buf, size_t size);
  /// Makes the file at `path` hold every byte written, as
  /// plat_replace_file_from does.  Returns 0, or -1 (reason in
  /// plat_error_text; error() too when the spool could not be read).
  int replace_file(const char* path);
  /// Writes every byte written into the file at `path` as the shell's `>`
  /// does, as plat_write_file_from does.  Returns 0, or -1 as
  /// replace_file.
  int write_file(const char* path);
  /// Lets go of every byte and of the file, to be written anew (the memory
  /// it held up to its cap is kept for that).
  void clear() {
    // Its memory stays, to be written again without asking for it anew.
    mem_.clear();
    read_ = 0;
    if (fd_ >= 0 || failed_) let_go();
  }
  /// Why the file could not be made, written or read, the first time; null
  /// while it has not failed.
  const char* error() const { return failed_ ? error_.c_str() : nullptr; }

 private:
  int write_past(const void* bytes, size_t size);
  void let_go();
  int flush();
  int fail();

  size_t cap_;
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
  // Bytes not in the file: all of them before it is made, then those on
  // their way to it, and, once it failed, those it did not take.
  std::string mem_;
  size_t filed_ = 0;  // bytes the file took whole, before those of mem_
  size_t read_ = 0;   // bytes read since rewind()
  bool unreadable_ = false;  // the file could not go back to its start
  std::string block_;  // what next() read of the file
};

#endif  // QONDEL_PLATFORM_SPOOL_H_
