// qondel-reduce: retires builds from a makefile template.  Reads each
// template, takes what is known of every build, and writes the template
// without the branches no allowed build chooses, such that qondel makes the
// same makefile from it in every allowed build.

#include <string.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/spool.h"
#include "reduce/stream.h"
#include "text/message.h"
#include "text/stream.h"

#ifndef QONDEL_VERSION
#define QONDEL_VERSION "unknown"
#endif

namespace {

// Exit statuses, as partial evaluators of C have them: a make rule or CI
// job tells "nothing left to retire" by them.
const int kSame = 0;
const int kDiffers = 1;
const int kError = 2;

const char kUsage[] =
    "Usage: qondel-reduce [OPTIONS] [FILE...]\n"
    "Writes each template without the branches that no allowed build\n"
    "chooses; qondel makes the same makefile from it in every such build.\n"
    "  -D, --define=NAME        NAME is given in every build\n"
    "  -U, --undefine=NAME      NAME is given in no build\n"
    "  -s, --set=VAR=VALUE      VAR holds VALUE in every build\n"
    "  -u, --unset=VAR          VAR is unset in every build\n"
    "  -k, --only-given-names   no name is given but those of -D\n"
    "      --constants          decide iftrue, iffalse and the like too\n"
    "  -o, --output=FILE        write to FILE instead of standard output\n"
    "  -m, --in-place           rewrite each FILE, only when it changes\n"
    "  -M, --backup=SUFFIX      with -m, keep the old FILE as FILE with\n"
    "                           SUFFIX appended (-M .orig: FILE.orig)\n"
    "      --list               tell what each directive tests, and whether\n"
    "                           the assumptions decide it\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "Status: 0 nothing changes, 1 something changes, 2 an error.\n";

void Write(int fd, const std::string& s) { write_message(fd, s); }

void Tell(const std::string& what, const char* why) {
  Write(PLAT_STDERR, "qondel-reduce: " + what + ": " +
                         (why != nullptr ? why : "unknown error") + "\n");
}

[[noreturn]] void UsageError(const std::string& what, const char* why) {
  Tell(what, why);
  Write(PLAT_STDERR, "Try 'qondel-reduce --help'.\n");
  plat_exit(kError);
}

// What a temporary file's failure is told as: it has no name.
const char kTemporary[] = "temporary file";

// A spool that goes to a nameless temporary file from its first byte, so
// that a file of any size is put in place from it afterwards in fixed
// memory; false when none can be made, which is told.
bool OpenSpool(plat_spool* spool) {
  if (spool->to_file() == 0) return true;
  Tell(kTemporary, spool->error());
  return false;
}

// Puts what `spool` holds in place of the file at `path`, whole (a crash
// leaves the old file or the new one, never half of one), or, when not
// `whole`, writes it into that file as the shell's `>` does.  A spool that
// failed lost what its writer stopped writing: nothing is written then.
// False when nothing is written, which is told.
bool PutFrom(const std::string& path, plat_spool* spool, bool whole) {
  if (spool->error() != nullptr) {
    Tell(kTemporary, spool->error());
    return false;
  }
  if ((whole ? spool->replace_file(path.c_str())
             : spool->write_file(path.c_str())) != 0) {
    // The spool's own failure, or the file's.
    Tell(spool->error() != nullptr ? kTemporary : path,
         spool->error() != nullptr ? spool->error() : plat_error_text());
    return false;
  }
  return true;
}

// Adds bytes to `spool` while it has not failed: past a failure they would
// only be held in memory, and nothing is replaced from it then.
void Spool(plat_spool* spool, const char* bytes, size_t size) {
  if (spool->error() == nullptr) spool->write(bytes, size);
}

struct Options {
  reduce::Assumptions a;
  std::string output;
  bool in_place = false;
  std::string backup;
  bool list = false;
  std::vector<std::string> files;
};

// One option's value: after '=' in a long option, the rest of a short one,
// or the next argument.
class Args {
 public:
  Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool Done() const { return i_ >= argc_; }
  std::string Next() { return argv_[i_++]; }
  std::string Value(const std::string& option, const std::string& attached,
                    bool has_attached) {
    if (has_attached) return attached;
    if (i_ >= argc_) UsageError(option, "needs a value");
    return argv_[i_++];
  }

 private:
  int argc_;
  char** argv_;
  int i_ = 1;
};

Options Parse(int argc, char** argv) {
  Options o;
  Args args(argc, argv);
  bool options_end = false;
  while (!args.Done()) {
    const std::string arg = args.Next();
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string name = arg;
    std::string attached;
    bool has_attached = false;
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
        has_attached = true;
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      attached = arg.substr(2);
      has_attached = true;
    }
    auto value = [&] { return args.Value(name, attached, has_attached); };
    auto flag = [&] {
      if (has_attached) UsageError(arg, "takes no value");
    };
    if (name == "-D" || name == "--define") {
      o.a.defined.push_back(value());
    } else if (name == "-U" || name == "--undefine") {
      o.a.undefined.push_back(value());
    } else if (name == "-s" || name == "--set") {
      const std::string v = value();
      const size_t eq = v.find('=');
      if (eq == std::string::npos) UsageError(v, "not VAR=VALUE");
      o.a.set.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (name == "-u" || name == "--unset") {
      o.a.unset.push_back(value());
    } else if (name == "-k" || name == "--only-given-names") {
      flag();
      o.a.only_given = true;
    } else if (name == "--constants") {
      flag();
      o.a.constants = true;
    } else if (name == "-o" || name == "--output") {
      o.output = value();
    } else if (name == "-m" || name == "--in-place") {
      flag();
      o.in_place = true;
    } else if (name == "-M" || name == "--backup") {
      o.backup = value();
      if (o.backup.empty()) UsageError(name, "needs a suffix");
      o.in_place = true;
    } else if (name == "--list") {
      flag();
      o.list = true;
    } else if (name == "-h" || name == "--help") {
      Write(PLAT_STDOUT, kUsage);
      plat_exit(kSame);
    } else if (name == "--version") {
      Write(PLAT_STDOUT, "qondel-reduce " QONDEL_VERSION "\n");
      plat_exit(kSame);
    } else {
      UsageError(arg, "unknown option");
    }
  }
  std::string what;
  const char* why = reduce::check_assumptions(o.a, &what);
  if (why != nullptr) UsageError(what, why);
  if (o.in_place && o.files.empty()) UsageError("-m", "needs FILE names");
  if (o.in_place && !o.output.empty()) UsageError("-m", "and -o together");
  if (o.in_place && o.list) UsageError("-m", "and --list together");
  for (const std::string& f : o.files)
    if (o.in_place && f == "-") UsageError("-m", "cannot rewrite standard input");
  if (o.files.empty()) o.files.push_back("-");
  return o;
}

// Puts the reduction in `reduced` in place of `path`, the old bytes in
// `old` first kept as PATH`backup` when that is not empty.
bool Rewrite(const std::string& path, plat_spool* reduced, plat_spool* old,
             const std::string& backup) {
  if (!backup.empty() && !PutFrom(path + backup, old, true)) return false;
  // The template is read whole by now; its file is let go of so that it
  // can be replaced.
  plat_close_input();
  return PutFrom(path, reduced, true);
}

// Where one template's reduction goes, as it is made: to standard output
// through a text stream, or into a spool when `spool` is not null; with
// --list, the listing instead of the template.
class Out : public reduce::Observer {
 public:
  Out(text_out* out, plat_spool* spool, bool list, const std::string& path)
      : out_(out), spool_(spool), list_(list), path_(path) {}
  void Write(const char* bytes, size_t size) override {
    if (!list_) Put(bytes, size);
  }
  void List(const reduce::Listed& l) override {
    const std::string line =
        path_ + ":" + std::to_string(l.line) + ": " + reduce::truth_name(l.truth) +
        (l.kept ? " (kept as it stands)" : "") + ": " + l.text +
        plat_line_end();
    Put(line.data(), line.size());
  }
  bool Lists() const override { return list_; }

 private:
  void Put(const char* bytes, size_t size) {
    if (spool_ != nullptr)
      Spool(spool_, bytes, size);
    else
      text_out_raw(out_, bytes, size);
  }

  text_out* out_;
  plat_spool* spool_;
  bool list_;
  const std::string& path_;
};

[[noreturn]] void OutputFailed(const char* why) {
  Tell("standard output", why);
  plat_exit(kError);
}

// Reads the template open as standard input a block at a time into
// `stream`, each block also kept in `old` when that is not null.  False
// when a read failed, which is told.
bool ReduceInput(const std::string& path, const plat_buffers& storage,
                 reduce::Stream* stream, text_out* out, plat_spool* old) {
  for (;;) {
    const long got = plat_read(nullptr, storage.in, storage.in_size);
    if (got < 0) {
      Tell(path, plat_error_text());
      return false;
    }
    if (got == 0) return true;
    const char* bytes = reinterpret_cast<const char*>(storage.in);
    stream->Feed(bytes, static_cast<size_t>(got));
    if (old != nullptr) Spool(old, bytes, static_cast<size_t>(got));
    if (out != nullptr && out->error != nullptr) OutputFailed(out->error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  plat_start();
  const Options o = Parse(argc, argv);
  bool differs = false;
  bool failed = false;
  const plat_buffers storage = plat_storage();
  text_out out;
  text_out_open(&out, plat_write, plat_error_text, nullptr, PLAT_STDOUT,
                storage.out, storage.out_size);
  // What goes to -o, all of it, before the file is replaced at the end.
  plat_spool all(0);
  if (!o.output.empty() && !OpenSpool(&all)) return kError;
  // A file the shell's `>` could not write is refused before any work.
  if (!o.output.empty() &&
      plat_may_write(o.output.c_str(), PLAT_AS_SHELL) != 0) {
    Tell(o.output, plat_error_text());
    return kError;
  }
  for (const std::string& path : o.files) {
    if (path == "-" && plat_stdin_is_device())
      UsageError("standard input", "a device, not a template");
    // A template the user may not write is not rewritten, nor backed up.
    if (o.in_place && plat_may_write(path.c_str(), PLAT_IN_PLACE) != 0) {
      Tell(path, plat_error_text());
      failed = true;
      continue;
    }
    if (path != "-" && plat_open_input(path.c_str()) != 0) {
      Tell(path, plat_error_text());
      failed = true;
      continue;
    }
    if (o.in_place) {
      // The reduction waits in a temporary file until its end tells whether
      // the template changes; only then is the file replaced, from there,
      // with the old bytes, kept in another, as its backup.
      plat_spool reduced(0);
      plat_spool old(0);
      if (!OpenSpool(&reduced) || (!o.backup.empty() && !OpenSpool(&old))) {
        failed = true;
        continue;
      }
      Out into(nullptr, &reduced, false, path);
      reduce::Stream stream(o.a, &into);
      const bool read =
          ReduceInput(path, storage, &stream, nullptr,
                      o.backup.empty() ? nullptr : &old);
      stream.Finish();
      // A template not read to its end, or whose held block could not go
      // to a temporary file, is left as it was.
      if (stream.error() != nullptr) Tell(kTemporary, stream.error());
      if (!read || stream.error() != nullptr) {
        failed = true;
        continue;
      }
      differs = differs || stream.changed();
      if (stream.changed() && !Rewrite(path, &reduced, &old, o.backup))
        failed = true;
      continue;
    }
    // Read a block at a time and reduced as it comes: what was read before a
    // failure is written, as qondel does.
    Out into(&out, o.output.empty() ? nullptr : &all, o.list, path);
    reduce::Stream stream(o.a, &into);
    if (!ReduceInput(path, storage, &stream, &out, nullptr)) failed = true;
    stream.Finish();
    // The block is then kept as it stands, which is safe, but not what
    // was asked for.
    if (stream.error() != nullptr) {
      Tell(kTemporary, stream.error());
      failed = true;
    }
    differs = differs || stream.changed();
    if (out.error != nullptr) OutputFailed(out.error);
  }
  // -o FILE is written as the shell's `>` writes it (its permissions, owner
  // and links kept), but only once every template was read and reduced, so
  // that a failed run leaves it as it was.
  if (!o.output.empty() && !failed) {
    // The last template's file is let go of, as it may be FILE itself.
    plat_close_input();
    if (!PutFrom(o.output, &all, false)) failed = true;
  }
  if (text_out_flush(&out) != 0) OutputFailed(out.error);
  if (failed) return kError;
  return differs ? kDiffers : kSame;
}
