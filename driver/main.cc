// qondel: turns a makefile template on standard input into a makefile on
// standard output, resolving its !if / !el / !endif directives against the
// names given on the command line and the environment.

#include <string.h>

#include "cond/cond.h"
#include "text/filter_runs.h"
#include "text/stream.h"
#include "platform/platform.h"

namespace {

// Exit statuses.
const int kStatusUsage = 1;  // standard input is a device, not a template
const int kStatusIoError = 2;  // reading or writing failed

// Room for one message to standard error; longer ones are written in parts.
const size_t kMessageBuffer = 128;

// Writes the parts of a message to standard error as text.  A failure to
// write there cannot be told to anyone.
void tell(const char* a, const char* b = "", const char* c = "") {
  unsigned char storage[kMessageBuffer];
  text_out err;
  text_out_open(&err, plat_write, plat_error_text, nullptr, PLAT_STDERR, storage,
                sizeof storage);
  text_out_write(&err, a, strlen(a));
  text_out_write(&err, b, strlen(b));
  text_out_write(&err, c, strlen(c));
  text_out_flush(&err);
}

[[noreturn]] void fail(const char* what, const char* why) {
  tell("qondel: ", what, ": ");
  tell(why != nullptr ? why : "unknown error", "\n");
  plat_exit(kStatusIoError);
}

}  // namespace

/// Writes the usage message to standard error and ends with status 1.
[[noreturn]] void show_usage() {
  tell("Usage: qondel [DEF1 [DEF2 ...]]\n");
  plat_exit(kStatusUsage);
}

int main(int argc, char** argv) {
  plat_start();
  // A template is never typed in: a console (or any other device) on
  // standard input means the user forgot the redirection.
  if (plat_stdin_is_device()) show_usage();

  cond_state state;
  cond_init_tool(&state);

  // Names past the table's ten are dropped without a word, as are empty ones.
  for (int i = 1; i < argc; ++i) cond_define(argv[i]);

  const plat_buffers storage = plat_storage();
  text_in in;
  text_in_open(&in, plat_read, plat_error_text, nullptr, storage.in, storage.in_size);
  text_out out;
  text_out_open(&out, plat_write, plat_error_text, nullptr, PLAT_STDOUT, storage.out,
                storage.out_size);

  // What was read before a failure has been filtered and is written first.
  if (filter_runs(&in, &out, &state) != 0)
    fail("write error", out.error);
  if (in.error != nullptr) fail("read error", in.error);
  return 0;
}
