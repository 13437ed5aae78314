#include "check/lsp/rpc.h"

#include <string.h>

namespace {

// Does the header line `line` name `name`, compared as header names are,
// without regard to case?
bool names(const std::string& line, const char* name) {
  const size_t n = strlen(name);
  if (line.size() <= n || line[n] != ':') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// The decimal value after the colon, with blanks around it; false when it
// is no number or does not fit.
bool length_of(const std::string& line, size_t* length) {
  size_t i = line.find(':') + 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t value = 0;
  size_t digits = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    const size_t d = static_cast<size_t>(line[i] - '0');
    if (value > (static_cast<size_t>(-1) - d) / 10) return false;
    value = value * 10 + d;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (digits == 0 || i != line.size()) return false;
  *length = value;
  return true;
}

}  // namespace

bool RpcReader::need(size_t n) {
  while (held_.size() - pos_ < n) {
    if (ended_) return false;
    if (pos_ > 0) {
      held_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t had = held_.size();
    held_.resize(had + RPC_READ_BLOCK);
    const long got = read_(ctx_, reinterpret_cast<unsigned char*>(&held_[had]),
                           RPC_READ_BLOCK);
    held_.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got <= 0) ended_ = true;
  }
  return true;
}

rpc_result RpcReader::next(std::string* body) {
  bool have_length = false;
  bool bad = false;
  size_t length = 0;
  for (;;) {
    // One header line, up to its LF.
    size_t lf;
    for (size_t looked = 0;;) {
      lf = held_.find('\n', pos_ + looked);
      if (lf != std::string::npos) break;
      looked = held_.size() - pos_;
      if (looked > RPC_HEADER_LINE_MAX) {
        // No header is this long: drop what is held and read on.
        bad = true;
        pos_ = held_.size();
        looked = 0;
      }
      if (!need(held_.size() - pos_ + 1)) return RPC_END;
    }
    std::string line = held_.substr(pos_, lf - pos_);
    pos_ = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (line.size() > RPC_HEADER_LINE_MAX) {
      bad = true;
    } else if (names(line, "content-length")) {
      have_length = length_of(line, &length);
    } else if (line.find(':') == std::string::npos) {
      bad = true;
    }
  }
  if (!have_length) return RPC_BAD_HEADER;
  // A body whose length is known is passed over even when the rest of its
  // header is wrong, so that the next message is read from its start.
  if (!need(length)) return RPC_END;
  body->assign(held_, pos_, length);
  pos_ += length;
  return bad ? RPC_BAD_HEADER : RPC_MESSAGE;
}

std::string rpc_frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
