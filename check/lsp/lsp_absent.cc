// The checker of a build without the JSON library the server is written
// with: `--lsp` says so.
#include "check/lsp/lsp.h"

#include "platform/platform.h"

int check_lsp_main(const char*) {
  static const char text[] =
      "qondel-check: this build has no language server (--lsp): it was "
      "built without nlohmann/json.hpp\n";
  plat_write(nullptr, PLAT_STDERR, text, sizeof text - 1);
  return 2;
}
