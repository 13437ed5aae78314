#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "gtest/gtest.h"
#include "platform/spool.h"

namespace {

void Append(void* ctx, const unsigned char* bytes, size_t size) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes),
                                         size);
}

std::string Read(const std::string& path) {
  std::string text;
  EXPECT_EQ(plat_read_file(path.c_str(), Append, &text), 0) << path;
  return text;
}

// A file is replaced whole, keeps its permissions, and leaves no new file
// behind; a file that cannot be made is told.
TEST(PlatFiles, ReplacedWholeAndInPlace) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/t.mak";
  const std::string first(10000, 'a');
  ASSERT_EQ(plat_replace_file(path.c_str(), first.data(), first.size()), 0);
  EXPECT_EQ(Read(path), first);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(plat_replace_file(path.c_str(), "b\r\n\x1a", 4), 0);
  EXPECT_EQ(Read(path), "b\r\n\x1a");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  DIR* d = opendir(dir);
  for (dirent* e; (e = readdir(d)) != nullptr;) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
  const std::string missing = std::string(dir) + "/no/such/t.mak";
  EXPECT_EQ(plat_replace_file(missing.c_str(), "x", 1), -1);
  EXPECT_STRNE(plat_error_text(), "");
  std::string text;
  EXPECT_EQ(plat_read_file(missing.c_str(), Append, &text), -1);
  unlink(path.c_str());
  rmdir(dir);
}

// A pipe cannot be replaced by a file: its reader gets the bytes, and it
// stays a pipe (as a device such as /dev/null does).
TEST(PlatFiles, PipeWrittenIntoNotReplaced) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opened for reading first, without waiting, so that the write finds a
  // reader and neither side blocks.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(plat_replace_file(path.c_str(), "abc", 3), 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  unlink(path.c_str());
  rmdir(dir);
}

// A symbolic link stays a link: the file it leads to gets the bytes, as a
// link to a shared template, or /dev/stdout where standard output is a
// file, must.
TEST(PlatFiles, ALinkStaysALink) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string target = std::string(dir) + "/shared.tpl";
  const std::string link = std::string(dir) + "/t.mak";
  ASSERT_EQ(plat_replace_file(target.c_str(), "old", 3), 0);
  ASSERT_EQ(symlink("shared.tpl", link.c_str()), 0);
  ASSERT_EQ(plat_replace_file(link.c_str(), "new", 3), 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(target), "new");
  int entries = 0;
  DIR* d = opendir(dir);
  for (dirent* e; (e = readdir(d)) != nullptr;) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 2);
  unlink(link.c_str());
  unlink(target.c_str());
  rmdir(dir);
}

// A replacement read from a source: a source that fails leaves the old
// file as it was and no new file beside it.
struct Source {
  std::string bytes;
  size_t at = 0;
  size_t fail_after = static_cast<size_t>(-1);  // bytes before a failure
};

long ReadSource(void* ctx, unsigned char* buf, size_t size) {
  Source* s = static_cast<Source*>(ctx);
  if (s->at >= s->fail_after) {
    errno = EIO;
    return -1;
  }
  size_t n = s->bytes.size() - s->at;
  if (n > size) n = size;
  if (n > 7) n = 7;  // in short blocks, as a reader may hand them
  memcpy(buf, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<long>(n);
}

TEST(PlatFiles, ReplacedFromASource) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/page.html";
  Source page;
  page.bytes = std::string(40000, 'p') + "end";
  ASSERT_EQ(plat_replace_file_from(path.c_str(), ReadSource, &page), 0);
  EXPECT_EQ(Read(path), page.bytes);
  Source broken;
  broken.bytes = "never whole";
  broken.fail_after = 5;
  EXPECT_EQ(plat_replace_file_from(path.c_str(), ReadSource, &broken), -1);
  EXPECT_STRNE(plat_error_text(), "");
  EXPECT_EQ(Read(path), page.bytes);
  int entries = 0;
  DIR* d = opendir(dir);
  for (dirent* e; (e = readdir(d)) != nullptr;) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
  unlink(path.c_str());
  rmdir(dir);
}

// A temporary file holds what was written, from its start after a rewind,
// in $TMPDIR; no one else can reach it: it has no name, and it was made
// for its owner alone.
TEST(PlatFiles, TemporaryFileIsNamelessAndPrivate) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const char* old = getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ASSERT_EQ(setenv("TMPDIR", dir, 1), 0);
  const int temp = plat_temp_file();
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_GE(temp, 0) << plat_error_text();
  struct stat st;
  ASSERT_EQ(fstat(temp, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);
  int entries = 0;
  DIR* d = opendir(dir);
  for (dirent* e; (e = readdir(d)) != nullptr;) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 0);
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_EQ(plat_temp_write(temp, bytes.data(), 60000), 0);
  ASSERT_EQ(plat_temp_write(temp, bytes.data() + 60000, 40000), 0);
  ASSERT_EQ(plat_temp_rewind(temp), 0);
  std::string back;
  unsigned char block[4096];
  for (long got; (got = plat_temp_read(temp, block, sizeof block)) > 0;)
    back.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
  EXPECT_EQ(back, bytes);
  plat_temp_close(temp);
  rmdir(dir);
}

// A file no one may write is not replaced, even by the superuser, and
// nothing is left beside it; the shell's rule lets the superuser write it
// (and refuses anyone else).  Writing as `>` does keeps the file itself.
TEST(PlatFiles, ReadOnlyRefusedAndWrittenAsTheShellDoes) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/ro.tpl";
  ASSERT_EQ(plat_replace_file(path.c_str(), "old\n", 4), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(plat_may_write(path.c_str(), PLAT_IN_PLACE), -1);
  EXPECT_STREQ(plat_error_text(), strerror(EACCES));
  EXPECT_EQ(plat_replace_file(path.c_str(), "new\n", 4), -1);
  EXPECT_STREQ(plat_error_text(), strerror(EACCES));
  EXPECT_EQ(Read(path), "old\n");
  EXPECT_EQ(plat_may_write(path.c_str(), PLAT_AS_SHELL),
            geteuid() == 0 ? 0 : -1);
  const std::string missing = std::string(dir) + "/new.tpl";
  EXPECT_EQ(plat_may_write(missing.c_str(), PLAT_IN_PLACE), 0);

  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string text(50000, 'x');
  struct source {
    const std::string* text;
    size_t at;
  } s{&text, 0};
  auto read = [](void* ctx, unsigned char* buf, size_t size) -> long {
    source* from = static_cast<source*>(ctx);
    const size_t n = std::min(size, from->text->size() - from->at);
    memcpy(buf, from->text->data() + from->at, n);
    from->at += n;
    return static_cast<long>(n);
  };
  ASSERT_EQ(plat_write_file_from(path.c_str(), read, &s), 0);
  EXPECT_EQ(Read(path), text);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  unlink(path.c_str());
  rmdir(dir);
}

// A spool, written in pieces of `piece` bytes at once, and read back whole
// both ways, twice.
struct SpoolRun {
  int wrote = 0;   // writes that returned -1
  std::string read, next;
};

SpoolRun Spool(plat_spool* s, const std::string& bytes, size_t piece) {
  SpoolRun r;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = piece < bytes.size() - at ? piece : bytes.size() - at;
    r.wrote += s->write(bytes.data() + at, n) != 0;
  }
  EXPECT_EQ(s->rewind(), 0);
  unsigned char block[3000];
  for (long got; (got = s->read(block, sizeof block)) > 0;)
    r.read.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
  EXPECT_EQ(s->rewind(), 0);
  const char* p = nullptr;
  for (long got; (got = s->next(&p)) > 0;) r.next.append(p, static_cast<size_t>(got));
  return r;
}

// TMPDIR set to `dir` while it lives, then as it was.
class TempDir {
 public:
  explicit TempDir(const char* dir) {
    const char* old = getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TMPDIR", dir, 1);
  }
  ~TempDir() {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_;
  std::string saved_;
};

// A spool keeps its bytes in memory up to its cap and makes a temporary
// file only past it: with TMPDIR a folder that does not exist, the cap
// itself is written and read back, and one byte more tells the failure,
// with nothing lost.
TEST(PlatSpool, MemoryUpToTheCap) {
  const std::string bytes = [] {
    std::string b(PLAT_SPOOL_MEMORY + 1, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 13 + (i >> 16));
    return b;
  }();
  const struct {
    const char* what;
    size_t size;
    bool tmpdir;  // TMPDIR a folder that exists
    bool fails;
  } cases[] = {
      {"the cap, no file", PLAT_SPOOL_MEMORY, false, false},
      {"one byte past the cap, no file", PLAT_SPOOL_MEMORY + 1, false, true},
      {"one byte past the cap, in a file", PLAT_SPOOL_MEMORY + 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir(c.tmpdir ? "/tmp" : "/tmp/qondel-no-such-folder/x");
    for (size_t piece : {size_t{1} << 20, size_t{65536}, size_t{4099}}) {
      SCOPED_TRACE(piece);
      const std::string want = bytes.substr(0, c.size);
      plat_spool s;
      const SpoolRun r = Spool(&s, want, piece);
      EXPECT_EQ(r.wrote != 0, c.fails);
      EXPECT_EQ(s.error() != nullptr, c.fails);
      // The folder's own reason, not that of a later step.
      if (c.fails) {
        EXPECT_STREQ(s.error(), strerror(ENOENT));
      }
      EXPECT_TRUE(r.read == want);
      EXPECT_TRUE(r.next == want);
    }
  }
}

// A temporary file that stops taking bytes (a file-size limit) loses none:
// those it did not take are read back from memory, after its own.
TEST(PlatSpool, AFileThatFailsLosesNothing) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const size_t limit = 100000;
  if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < limit)
    GTEST_SKIP() << "the file-size limit is already below " << limit;
  void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old;
  low.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  std::string bytes(250000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  for (size_t piece : {size_t{1}, size_t{999}, size_t{70000}, bytes.size()}) {
    SCOPED_TRACE(piece);
    plat_spool s(0);
    const SpoolRun r = Spool(&s, bytes, piece);
    EXPECT_NE(r.wrote, 0);
    EXPECT_NE(s.error(), nullptr);
    EXPECT_TRUE(r.read == bytes);
    EXPECT_TRUE(r.next == bytes);
    // Let go of, it is written anew.
    s.clear();
    EXPECT_EQ(s.error(), nullptr);
    const SpoolRun again = Spool(&s, "short", 2);
    EXPECT_EQ(again.wrote, 0);
    EXPECT_EQ(again.read, "short");
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, was);
}

// A file is replaced from a spool past its cap.
TEST(PlatSpool, ReplacesAFile) {
  char dir[] = "/tmp/qondel-files-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.mak";
  plat_spool s(10);
  const std::string bytes = std::string(200000, 'r') + "end";
  ASSERT_EQ(s.write(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(s.rewind(), 0);
  ASSERT_EQ(plat_replace_file_from(path.c_str(), plat_spool::read_from, &s), 0);
  EXPECT_EQ(Read(path), bytes);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
