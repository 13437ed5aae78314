#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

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

}  // namespace
