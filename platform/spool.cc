// plat_spool, the same on every system with temporary files.
#include "platform/spool.h"

#include <string.h>

#include "platform/platform.h"

namespace {

// Bytes gathered before one write to the file, and read back at once: few
// writes, little memory.
const size_t kBlock = 64 * 1024;

}  // namespace

plat_spool::plat_spool(size_t cap) : cap_(cap) {}

plat_spool::~plat_spool() { let_go(); }

int plat_spool::fail() {
  if (!failed_) {
    const char* why = plat_error_text();
    error_ = why != nullptr && why[0] != '\0' ? why : "unknown error";
    failed_ = true;
  }
  return -1;
}

// Past the cap, or once in a file or failed.
int plat_spool::write_past(const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  if (fd_ < 0 && !failed_ && mem_.size() + size > cap_) to_file();
  if (fd_ < 0 || failed_) {
    mem_.append(p, size);
    return failed_ ? -1 : 0;
  }
  if (mem_.size() + size > kBlock) {
    if (flush() != 0) {
      mem_.append(p, size);
      return -1;
    }
    if (size >= kBlock) {
      if (plat_temp_write(fd_, p, size) != 0) {
        mem_.append(p, size);
        return fail();
      }
      filed_ += size;
      return 0;
    }
  }
  mem_.append(p, size);
  return 0;
}

int plat_spool::to_file() {
  if (failed_) return -1;
  if (fd_ >= 0) return 0;
  fd_ = plat_temp_file();
  if (fd_ < 0) return fail();
  if (flush() != 0) return -1;
  // Its memory goes, not only its bytes.
  std::string().swap(mem_);
  return 0;
}

// Moves what mem_ holds to the file; where the file fails, it stays.
int plat_spool::flush() {
  if (failed_) return -1;
  if (mem_.empty()) return 0;
  if (plat_temp_write(fd_, mem_.data(), mem_.size()) != 0) return fail();
  filed_ += mem_.size();
  mem_.clear();
  return 0;
}

int plat_spool::rewind() {
  read_ = 0;
  if (fd_ < 0) return 0;
  // A file that fails here keeps the rest in memory: all is read still.
  flush();
  unreadable_ = plat_temp_rewind(fd_) != 0;
  return unreadable_ ? fail() : 0;
}

long plat_spool::read(unsigned char* buf, size_t size) {
  if (unreadable_) return -1;
  if (read_ < filed_) {
    const size_t left = filed_ - read_;
    const long got = plat_temp_read(fd_, buf, size < left ? size : left);
    if (got < 0) return fail();
    if (got == 0) {
      // Bytes the file took are gone from it: told as a failure of its own.
      error_ = "the temporary file was cut short";
      failed_ = true;
      return -1;
    }
    read_ += static_cast<size_t>(got);
    return got;
  }
  const char* bytes = nullptr;
  const long n = next(&bytes);
  if (n > 0) {
    const size_t take = size < static_cast<size_t>(n) ? size : static_cast<size_t>(n);
    memcpy(buf, bytes, take);
    // next() moved past all it gave: give back what does not fit.
    read_ -= static_cast<size_t>(n) - take;
    return static_cast<long>(take);
  }
  return n;
}

long plat_spool::next(const char** bytes) {
  if (unreadable_) return -1;
  if (read_ < filed_) {
    block_.resize(kBlock);
    const long got =
        read(reinterpret_cast<unsigned char*>(&block_[0]), block_.size());
    *bytes = block_.data();
    return got;
  }
  const size_t at = read_ - filed_;
  if (at >= mem_.size()) return 0;
  *bytes = mem_.data() + at;
  read_ += mem_.size() - at;
  return static_cast<long>(mem_.size() - at);
}

long plat_spool::read_from(void* ctx, unsigned char* buf, size_t size) {
  return static_cast<plat_spool*>(ctx)->read(buf, size);
}

int plat_spool::replace_file(const char* path) {
  if (rewind() != 0) return -1;
  return plat_replace_file_from(path, read_from, this);
}

int plat_spool::write_file(const char* path) {
  if (rewind() != 0) return -1;
  return plat_write_file_from(path, read_from, this);
}

// What clear() lets go of beyond the bytes in memory: the file, and what
// it was told.
void plat_spool::let_go() {
  if (fd_ >= 0) plat_temp_close(fd_);
  fd_ = -1;
  failed_ = false;
  unreadable_ = false;
  error_.clear();
  std::string().swap(block_);
  filed_ = 0;
}
