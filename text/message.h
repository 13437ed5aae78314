// Messages of the companion programs (the checker, the reducer, the
// merger) to standard output and standard error.
#ifndef QONDEL_TEXT_MESSAGE_H_
#define QONDEL_TEXT_MESSAGE_H_

#include <string>

#include "platform/platform.h"

/// Writes `s` to stream `fd`, each LF as the system's own line end.
inline void write_message(int fd, const std::string& s) {
  std::string text;
  for (char c : s) {
    if (c == '\n')
      text += plat_line_end();
    else
      text += c;
  }
  plat_write(nullptr, fd, text.data(), text.size());
}

#endif  // QONDEL_TEXT_MESSAGE_H_
