// JSON-RPC messages over a byte stream, framed as the Language Server
// Protocol frames them: a header of "Name: value" lines ended by CR LF, an
// empty line, and exactly Content-Length bytes of body.
#ifndef QONDEL_CHECK_LSP_RPC_H_
#define QONDEL_CHECK_LSP_RPC_H_

#include <stddef.h>

#include <string>

#include "text/stream.h"

/// Bytes asked of the stream at once.
const size_t RPC_READ_BLOCK = 64 * 1024;
/// Bytes of one header line: far more than any header the protocol has;
/// a longer line is no header, and is read as a malformed message.
const size_t RPC_HEADER_LINE_MAX = 1024;

enum rpc_result {
  RPC_MESSAGE,     ///< a body was read
  RPC_BAD_HEADER,  ///< a header that is wrong: skipped, with its body when
                   ///< its Content-Length can be read
  RPC_END,         ///< the stream ended (or failed) before a whole message
};

class RpcReader {
 public:
  RpcReader(raw_read_fn read, void* ctx) : read_(read), ctx_(ctx) {}
  /// Reads the next message's body into `body`.
  rpc_result next(std::string* body);

 private:
  // Makes at least `n` bytes available after pos_; false at the end.
  bool need(size_t n);
  raw_read_fn read_;
  void* ctx_;
  std::string held_;
  size_t pos_ = 0;
  bool ended_ = false;
};

/// The framed message of `body`: its header and the body.
std::string rpc_frame(const std::string& body);

#endif  // QONDEL_CHECK_LSP_RPC_H_
