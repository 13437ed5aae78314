// What platform.h promises, checked against the platform file the build
// chose.  A plain program rather than a GoogleTest one, so that the
// Windows build runs it under wine as the POSIX build runs it under CTest.
//
// Run it with at least this in its environment:
//   QPT_SET=Yes      a variable, looked up by its exact name only
//   QPT_EQ=B=x       a value holding '=': the name is what comes before it
// and, where the system can hold one, an entry "=x" with an empty name.
// Prints each broken promise to standard error; exits with 1 if there was
// one, 0 otherwise.

#include <string.h>

#include "platform/platform.h"

namespace {

int failures;

void say(const char* text) { plat_write(nullptr, PLAT_STDERR, text, strlen(text)); }

void expect(bool ok, const char* what) {
  if (ok) return;
  say("platform_test: broken: ");
  say(what);
  say("\n");
  ++failures;
}

bool is(const char* got, const char* want) {
  return got != nullptr && strcmp(got, want) == 0;
}

}  // namespace

int main() {
  plat_start();

  // Variables are found by their exact, whole name.
  expect(is(plat_getenv("QPT_SET"), "Yes"), "QPT_SET is set to Yes");
  expect(plat_getenv("qpt_set") == nullptr, "names are case-sensitive");
  expect(plat_getenv("QPT_SE") == nullptr, "a prefix of a name is not set");
  expect(plat_getenv("QPT_SETX") == nullptr, "a longer name is not set");
  expect(plat_getenv("QPT_NEVER_SET") == nullptr, "an unknown name is not set");

  // An empty name and a name holding '=' are never set, whatever the
  // environment holds.
  expect(plat_getenv("") == nullptr, "an empty name is not set");
  expect(plat_getenv("=") == nullptr, "the name '=' is not set");
  expect(plat_getenv("=x") == nullptr, "a name beginning with '=' is not set");
  expect(is(plat_getenv("QPT_EQ"), "B=x"), "QPT_EQ is set to B=x");
  expect(plat_getenv("QPT_EQ=B") == nullptr, "a name holding '=' is not set");

  // A write of nothing succeeds and writes nothing.
  expect(plat_write(nullptr, PLAT_STDOUT, "", 0) == 0, "a write of 0 bytes succeeds");
  static const char kDone[] = "platform_test: done\n";
  expect(plat_write(nullptr, PLAT_STDOUT, kDone, sizeof kDone - 1) == 0,
         "a write to standard output succeeds");

  return failures == 0 ? 0 : 1;
}
