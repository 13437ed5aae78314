#include "check/lsp/lsp.h"

#include <string>

#include "check/lsp/rpc.h"
#include "check/lsp/server.h"
#include "platform/platform.h"

namespace {

// Standard output carries the protocol and nothing else.
struct to_stdout : lsp_transport {
  bool write_failed = false;
  void send(const std::string& body) override {
    const std::string framed = rpc_frame(body);
    if (!write_failed && plat_write(nullptr, PLAT_STDOUT, framed.data(),
                                    framed.size()) != 0)
      write_failed = true;
  }
};

}  // namespace

int check_lsp_main(const char* version) {
  to_stdout out;
  LspServer server(&out, version);
  RpcReader reader(plat_read, nullptr);
  std::string body;
  for (;;) {
    const rpc_result got = reader.next(&body);
    if (got == RPC_END) return 1;  // the client went without "exit"
    if (got == RPC_BAD_HEADER) {
      server.bad_header();
      continue;
    }
    const int status = server.handle(body);
    if (status >= 0) return status;
    // A client that no longer reads is gone.
    if (out.write_failed) return 1;
  }
}
