// qondel-merge: makes one template from several makefiles, each paired
// with the build that must make it, and proves before writing it that
// qondel makes each makefile back from it.

#include <string>
#include <vector>

#include "check/builds.h"
#include "merge/merge.h"
#include "platform/platform.h"
#include "platform/spool.h"
#include "text/message.h"

#ifndef QONDEL_VERSION
// Used when the build defines no version.
#define QONDEL_VERSION "unknown"
#endif

namespace {

// The exit statuses that the usage text promises.
const int kDone = 0;
const int kError = 2;

// Lines at fault shown one by one before the rest are only counted.
const size_t kShownProblems = 10;

const char kUsage[] =
    "Usage: qondel-merge [OPTION]... --build=SPEC FILE [--build=SPEC FILE]...\n"
    "Writes one template from which qondel makes each FILE in its build,\n"
    "and proves it before writing it.\n"
    "      --build=SPEC FILE  FILE is the makefile of the build SPEC: names,\n"
    "                         VAR=VALUE and -VAR words, as qondel-check\n"
    "                         takes them\n"
    "      --builds=LIST      read the pairs from LIST: one a line, a SPEC's\n"
    "                         words and then FILE as the last word\n"
    "  -o, --output=TEMPLATE  write to TEMPLATE instead of standard output\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "Status: 0 the template is written, 2 an error (nothing is written).\n";

void Write(int fd, const std::string& s) { write_message(fd, s); }

void Tell(const std::string& what, const std::string& why) {
  Write(PLAT_STDERR, "qondel-merge: " + what + ": " + why + "\n");
}

// Ends the run with status 2 after the hint, so the caller never continues.
[[noreturn]] void UsageError(const std::string& what, const std::string& why) {
  Tell(what, why);
  Write(PLAT_STDERR, "Try 'qondel-merge --help'.\n");
  plat_exit(kError);
}

// The callback plat_read_file feeds with pieces of the file; `ctx` is the std::string being
// filled.
void Append(void* ctx, const unsigned char* bytes, size_t size) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes), size);
}

// A file's bytes, or an error that ends the run.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  // A file that cannot be read ends the run before anything is written.
  if (plat_read_file(path.c_str(), Append, &bytes) != 0) {
    Tell(path, plat_error_text());
    plat_exit(kError);
  }
  return bytes;
}

// Where the template goes: standard output, or TEMPLATE written as the
// shell's `>` writes it (its permissions, owner and links kept), from the
// spool every companion program writes its files from.  The one place the
// merge writes.
bool WriteTemplate(const std::string& path, const std::string& bytes) {
  // An empty path means standard output.
  if (path.empty()) return plat_write(nullptr, PLAT_STDOUT, bytes.data(), bytes.size()) == 0;
  plat_spool spool;
  spool.write(bytes.data(), bytes.size());
  return spool.write_file(path.c_str()) == 0;
}

merge::Pair MakePair(const std::string& spec, const std::string& file) {
  merge::Pair p;
  p.spec = spec;
  p.file = file;
  const char* why = nullptr;
  std::string bad;
  // A bad SPEC is a usage error. The makefile's bytes are read later, in main.
  if (check_build_parse(spec.data(), spec.size(), &p.build, &why, &bad) != 0)
    UsageError("--build=" + spec, std::string(why) + ": " + bad);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  plat_start();
  std::vector<merge::Pair> pairs;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string name = arg, value;
    bool attached = false;
    // "--name=value" is split at the first '='. The value may be empty.
    if (arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
      name = arg.substr(0, arg.find('='));
      value = arg.substr(arg.find('=') + 1);
      attached = true;
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      attached = true;
    }
    // The attached value, or else the next argument, which is then used up by advancing `i`.
    auto take = [&]() -> std::string {
      if (attached) return value;
      if (i + 1 >= argc) UsageError(name, "needs a value");
      return argv[++i];
    };
    if (name == "--build") {
      const std::string spec = take();
      // --build always takes one more argument, FILE: "--build BOR a.mak" gives the SPEC "BOR" and
      // the file "a.mak".
      if (i + 1 >= argc) UsageError("--build=" + spec, "needs a FILE after it");
      pairs.push_back(MakePair(spec, argv[++i]));
    } else if (name == "--builds") {
      const std::string list = take();
      std::vector<merge::Pair> listed;
      unsigned long line = 0;
      std::string why;
      // A bad line of the list is told as LIST:line.
      if (merge::read_pair_list(ReadWhole(list), &listed, &line, &why) != 0)
        UsageError(list + ":" + std::to_string(line), why);
      pairs.insert(pairs.end(), listed.begin(), listed.end());
    } else if (name == "-o" || name == "--output") {
      output = take();
      if (output.empty()) UsageError(name, "needs a file name");
    } else if ((name == "-h" || name == "--help") && !attached) {
      Write(PLAT_STDOUT, kUsage);
      plat_exit(kDone);
    } else if (name == "--version" && !attached) {
      Write(PLAT_STDOUT, "qondel-merge " QONDEL_VERSION "\n");
      plat_exit(kDone);
    } else if (!arg.empty() && arg[0] == '-') {
      UsageError(arg, "unknown option");
    } else {
      // A plain word that no --build took as its FILE.
      UsageError(arg, "a makefile is named after --build=SPEC");
    }
  }
  if (pairs.size() < 2) UsageError("--build", "at least two builds, each with its makefile");
  // A file the shell's `>` could not write is refused before any work.
  if (!output.empty() && plat_may_write(output.c_str(), PLAT_AS_SHELL) != 0) {
    Tell(output, plat_error_text());
    plat_exit(kError);
  }
  if (pairs.size() > merge::kMaxBuilds) UsageError("--build", "at most 64 builds");
  // Makefiles are read only after every option has been checked, so usage errors come first.
  for (merge::Pair& p : pairs) p.bytes = ReadWhole(p.file);

  const merge::Result r = merge::merge_pairs(pairs, merge::Options());
  if (!r.ok) {
    size_t shown = 0;
    for (const merge::Problem& p : r.problems) {
      // After ten problems the rest are only counted: with 13, ten are shown and then "3 more like
      // these".
      if (shown++ == kShownProblems) break;
      if (p.line != 0)
        Write(PLAT_STDERR, p.file + ":" + std::to_string(p.line) + ": " + p.reason + "\n");
      else
        Tell(p.file, p.reason);
    }
    if (r.problems.size() > kShownProblems)
      Write(PLAT_STDERR, "qondel-merge: " + std::to_string(r.problems.size() - kShownProblems) +
                             " more like these\n");
    Write(PLAT_STDERR, "qondel-merge: nothing written\n");
    plat_exit(kError);
  }
  if (!WriteTemplate(output, r.templ)) {
    Tell(output.empty() ? "standard output" : output, plat_error_text());
    plat_exit(kError);
  }
  // The summary goes to standard error, and only when writing to a file, so standard output never
  // holds anything but the template.
  if (!output.empty())
    Write(PLAT_STDERR, "qondel-merge: wrote " + output + " (" + std::to_string(r.template_lines) +
                           " lines for " + std::to_string(r.distinct_lines) +
                           " distinct lines of " + std::to_string(pairs.size()) + " makefiles)\n");
  plat_exit(kDone);
}
