// The input format shared by the fuzz targets, and the process environment
// they build from it.
//
// An input may start with header lines, each "KEY:VALUE" with a one-letter
// key, ended by a line "--"; what follows is the body (the template, or the
// text of a condition).  An input that does not start with a header key or
// with "--" is all body.  Keys:
//   a:NAME          a command-line name, passed to cond_define
//   e:NAME=VALUE    one environment entry (taken verbatim, '=' or not)
//   r:N,N,...       sizes of successive raw reads, cycled (0 counts as 1)
//   x:N             the raw read fails once N bytes have been delivered
//   w:N             the raw write fails once it would pass N bytes in all
//   s:IN,OUT        stream storage sizes (raised to the smallest allowed)
//   c:PCK           prefix, comment and keep flags (third byte & 3)
//   h:              (once an "exists" hook; read and ignored, so that old
//                   corpus files keep their meaning)
// The seeds in fuzz/corpus are written in this format by make_seeds.py, so
// every golden case is a starting point.
#ifndef QONDEL_TESTS_SUPPORT_FUZZ_INPUT_H_
#define QONDEL_TESTS_SUPPORT_FUZZ_INPUT_H_

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>  // environ

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"

namespace fuzz {

struct Input {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<size_t> reads;
  long fail_read_at = -1;
  long fail_write_at = -1;
  size_t in_storage = 0;   // 0: the caller's default
  size_t out_storage = 0;
  bool configured = false;
  char prefix = '!';
  char comment = '#';
  unsigned char keep = 3;
  bool hook = false;
  std::string body;
};

// Header numbers are kept small so that one input cannot ask for a huge
// allocation.
const unsigned long kMaxHeaderNumber = 1u << 20;

inline unsigned long ParseNumber(const std::string& s, size_t* pos) {
  unsigned long n = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9') {
    n = n * 10 + static_cast<unsigned long>(s[*pos] - '0');
    if (n > kMaxHeaderNumber) n = kMaxHeaderNumber;
    ++*pos;
  }
  return n;
}

inline std::vector<size_t> ParseList(const std::string& s) {
  std::vector<size_t> out;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t start = pos;
    const unsigned long n = ParseNumber(s, &pos);
    if (pos > start) out.push_back(n);
    if (pos < s.size()) ++pos;  // any separator
  }
  return out;
}

inline bool IsHeaderStart(const uint8_t* data, size_t size) {
  if (size >= 3 && data[0] == '-' && data[1] == '-' && data[2] == '\n')
    return true;
  return size >= 2 && data[1] == ':' &&
         std::string("aerxwsch").find(static_cast<char>(data[0])) !=
             std::string::npos;
}

inline Input Parse(const uint8_t* data, size_t size) {
  Input in;
  size_t pos = 0;
  if (IsHeaderStart(data, size)) {
    while (pos < size) {
      size_t end = pos;
      while (end < size && data[end] != '\n') ++end;
      const std::string line(reinterpret_cast<const char*>(data) + pos,
                             end - pos);
      pos = end < size ? end + 1 : end;
      if (line == "--") break;
      if (line.size() < 2 || line[1] != ':') continue;
      const std::string value = line.substr(2);
      size_t p = 0;
      switch (line[0]) {
        case 'a': in.args.push_back(value); break;
        case 'e': in.env.push_back(value); break;
        case 'r': in.reads = ParseList(value); break;
        case 'x': in.fail_read_at = static_cast<long>(ParseNumber(value, &p)); break;
        case 'w': in.fail_write_at = static_cast<long>(ParseNumber(value, &p)); break;
        case 's': {
          const std::vector<size_t> sizes = ParseList(value);
          if (sizes.size() > 0) in.in_storage = sizes[0];
          if (sizes.size() > 1) in.out_storage = sizes[1];
          break;
        }
        case 'c':
          if (value.size() >= 3) {
            in.configured = true;
            in.prefix = value[0];
            in.comment = value[1];
            in.keep = static_cast<unsigned char>(value[2]) & 3;
          }
          break;
        case 'h': in.hook = true; break;
        default: break;
      }
    }
  }
  in.body.assign(reinterpret_cast<const char*>(data) + pos, size - pos);
  return in;
}

// Points the process environment at the input's entries for as long as it
// lives, and back at the real one afterwards.
class Environment {
 public:
  explicit Environment(const std::vector<std::string>& entries)
      : saved_(environ) {
    for (const std::string& e : entries) {
      // An entry is a C string: it ends at its first NUL.
      storage_.push_back(std::string(e.c_str()));
    }
    for (std::string& s : storage_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
    environ = pointers_.data();
  }
  ~Environment() { environ = saved_; }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  const std::vector<std::string>& entries() const { return storage_; }

 private:
  char** saved_;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// Empties the name table and defines the input's names, as the tool does
// with its arguments.
inline void DefineNames(const Input& in) {
  cond_names_clear();
  for (const std::string& a : in.args) cond_define(a.c_str());
}

}  // namespace fuzz

#endif  // QONDEL_TESTS_SUPPORT_FUZZ_INPUT_H_
