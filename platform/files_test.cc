/*
 * Checks plat_replace_file and plat_read_file together in a fresh directory under /tmp: a
 * replacement read back, a second one over a chmod'ed file, a count of the directory's entries,
 * then a path whose directory is missing.
 */
#include "platform/files.h"

#include <dirent.h>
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
  // 10000 bytes take three reads of the 4096-byte block: 4096, 4096 and 1808.
  const std::string first(10000, 'a');
  ASSERT_EQ(plat_replace_file(path.c_str(), first.data(), first.size()), 0);
  EXPECT_EQ(Read(path), first);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // CR LF and Ctrl-Z come back unchanged, since no text conventions apply here.
  ASSERT_EQ(plat_replace_file(path.c_str(), "b\r\n\x1a", 4), 0);
  EXPECT_EQ(Read(path), "b\r\n\x1a");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  DIR* d = opendir(dir);
  // Names starting with '.' are skipped, dropping . and .., so a leftover t.mak.new-PID would make
  // the count 2.
  for (dirent* e; (e = readdir(d)) != nullptr;) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
  const std::string missing = std::string(dir) + "/no/such/t.mak";
  EXPECT_EQ(plat_replace_file(missing.c_str(), "x", 1), -1);
  EXPECT_STRNE(plat_file_error_text(), "");
  std::string text;
  EXPECT_EQ(plat_read_file(missing.c_str(), Append, &text), -1);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
