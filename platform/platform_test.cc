// What platform.h promises, checked against the platform file the build
// chose.  A plain program rather than a GoogleTest one, so that the
// Windows build runs it under wine as the POSIX build runs it under CTest.
//
// Run it with at least this in its environment:
//   QPT_SET=Yes      a variable, looked up by its exact name only
//   QPT_EQ=B=x       a value holding '=': the name is what comes before it
// and, where the system can hold one, an entry "=x" with an empty name.
// These, where the system has such things, check standard input and
// output further:
//   QPT_STDIN=closed   standard input is closed
//   QPT_STDOUT=full    standard output is a device that is always full
//   QPT_FILE=PATH      a file holding the two bytes "x\n"
//   QPT_DEVICE=PATH    a character device, such as the null device
//   QPT_DIR=PATH       a directory, which opens but cannot be read
//   QPT_WORK=PATH      a folder where it may make the file platform_test_made
// The paths are put on standard input one after the other, in that order.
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

// A file's bytes as plat_read_file hands them over, the first few kept.
struct Read {
  char bytes[16];
  size_t size;
};

void take(void* ctx, const unsigned char* bytes, size_t size) {
  Read* r = static_cast<Read*>(ctx);
  for (size_t i = 0; i < size; ++i, ++r->size)
    if (r->size < sizeof r->bytes) r->bytes[r->size] = static_cast<char>(bytes[i]);
}

// True when the file at `path` holds exactly `want`.
bool holds(const char* path, const char* want) {
  Read r = {{}, 0};
  return plat_read_file(path, take, &r) == 0 && r.size == strlen(want) &&
         memcmp(r.bytes, want, r.size) == 0;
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

  // A variable set, changed and removed is seen at once; a name that can
  // never be set is turned away.
  expect(plat_setenv("QPT_NEW", "one") == 0 && is(plat_getenv("QPT_NEW"), "one"),
         "QPT_NEW is set to one");
  expect(plat_setenv("QPT_NEW", "") == 0 && is(plat_getenv("QPT_NEW"), ""),
         "QPT_NEW is set to the empty value");
  expect(plat_setenv("QPT_SET", nullptr) == 0 && plat_getenv("QPT_SET") == nullptr,
         "QPT_SET is removed");
  expect(is(plat_getenv("QPT_EQ"), "B=x"), "the others stay");
  expect(plat_setenv("", "x") == -1, "an empty name cannot be set");
  expect(plat_setenv("A=B", "x") == -1, "a name holding '=' cannot be set");

  // A table put before the environment answers for its names alone, by
  // their exact names, until it is taken away; where the system cannot,
  // the environment answers as before.
  plat_env_entry table[] = {{"QPT_EQ", "over"}, {"QPT_NEW", nullptr}};
  if (plat_env_overlay(table, 2) == 0) {
    expect(is(plat_getenv("QPT_EQ"), "over"), "the table answers for QPT_EQ");
    expect(plat_getenv("QPT_NEW") == nullptr, "the table removes QPT_NEW");
    expect(plat_getenv("qpt_eq") == nullptr, "the table's names are case-sensitive");
    expect(plat_getenv("QPT_E") == nullptr, "a prefix of a table's name is not set");
    table[0].value = "changed";
    expect(is(plat_getenv("QPT_EQ"), "changed"), "a value changed in the table is seen");
    expect(plat_getenv("") == nullptr, "an empty name is not set with a table");
    expect(plat_env_overlay(nullptr, 0) == 0, "the table is taken away");
  }
  expect(is(plat_getenv("QPT_EQ"), "B=x"), "without a table QPT_EQ is B=x again");
  expect(is(plat_getenv("QPT_NEW"), ""), "without a table QPT_NEW is empty again");

  // A write of nothing succeeds and writes nothing, even to a full device.
  expect(plat_write(nullptr, PLAT_STDOUT, "", 0) == 0, "a write of 0 bytes succeeds");
  if (is(plat_getenv("QPT_STDOUT"), "full")) {
    expect(plat_write(nullptr, PLAT_STDOUT, "x", 1) == -1,
           "a write to a full device returns -1");
  } else {
    static const char kDone[] = "platform_test: done\n";
    expect(plat_write(nullptr, PLAT_STDOUT, kDone, sizeof kDone - 1) == 0,
           "a write to standard output succeeds");
  }

  // A closed standard input is no device, and reading it fails.
  unsigned char buf[64];
  if (is(plat_getenv("QPT_STDIN"), "closed")) {
    expect(plat_stdin_is_device() == 0, "a closed standard input is no device");
    expect(plat_read(nullptr, buf, sizeof buf) == -1,
           "a read of a closed standard input returns -1");
  }

  // Each file opened takes the place of standard input, whether that was
  // closed, a file or a device.
  if (const char* file = plat_getenv("QPT_FILE")) {
    expect(plat_open_input(file) == 0, "QPT_FILE opens");
    expect(plat_stdin_is_device() == 0, "a file is no device");
    expect(plat_read(nullptr, buf, sizeof buf) == 2 && memcmp(buf, "x\n", 2) == 0,
           "a read gives the file's bytes");
    expect(plat_read(nullptr, buf, sizeof buf) == 0, "a read at the end returns 0");
  }
  if (const char* device = plat_getenv("QPT_DEVICE")) {
    expect(plat_open_input(device) == 0, "QPT_DEVICE opens");
    expect(plat_stdin_is_device() == 1, "a character device is a device: 1");
  }
  if (const char* dir = plat_getenv("QPT_DIR")) {
    expect(plat_open_input(dir) == 0, "QPT_DIR opens");
    expect(plat_stdin_is_device() == 0, "a directory is no device");
    expect(plat_read(nullptr, buf, sizeof buf) == -1,
           "a read of a directory returns -1");
  }

  // A file is made, then replaced whole by fewer bytes; one in a folder
  // that is not there is neither made nor read, and the reason is told.
  if (const char* work = plat_getenv("QPT_WORK")) {
    char path[512];
    char missing[512];
    const size_t n = strlen(work);
    expect(n + 32 < sizeof path, "QPT_WORK is short enough");
    if (n + 32 < sizeof path) {
      memcpy(path, work, n);
      memcpy(path + n, "/platform_test_made", 20);
      memcpy(missing, work, n);
      memcpy(missing + n, "/no-such-folder/made", 21);
      expect(plat_replace_file(path, "one\r\n\x1a", 6) == 0 &&
                 holds(path, "one\r\n\x1a"),
             "a file made holds every byte written");
      expect(plat_replace_file(path, "2", 1) == 0 && holds(path, "2"),
             "a file replaced holds only the new bytes");
      Read r = {{}, 0};
      expect(plat_replace_file(missing, "x", 1) == -1 &&
                 plat_error_text()[0] != '\0',
             "a file in a missing folder is not made, and why is told");
      expect(plat_read_file(missing, take, &r) == -1 &&
                 plat_error_text()[0] != '\0',
             "a missing file is not read, and why is told");
    }
  }

  // A temporary file gives back every byte written to it, from its start.
  const int temp = plat_temp_file();
  expect(temp >= 0, "a temporary file is made");
  if (temp >= 0) {
    static char block[5000];
    for (size_t i = 0; i < sizeof block; ++i)
      block[i] = static_cast<char>(i * 7);
    expect(plat_temp_write(temp, "ab\r\n\x1a", 5) == 0 &&
               plat_temp_write(temp, block, sizeof block) == 0,
           "a temporary file takes every byte");
    expect(plat_temp_rewind(temp) == 0, "a temporary file goes back to its start");
    static unsigned char back[6000];
    size_t got = 0;
    long n;
    while ((n = plat_temp_read(temp, back + got, sizeof back - got)) > 0)
      got += static_cast<size_t>(n);
    expect(n == 0 && got == 5 + sizeof block &&
               memcmp(back, "ab\r\n\x1a", 5) == 0 &&
               memcmp(back + 5, block, sizeof block) == 0,
           "a temporary file gives back every byte, in order");
    plat_temp_close(temp);
  }

  return failures == 0 ? 0 : 1;
}
