/*
 * Writes the result of --fix: the template with its fixes applied, with a warning on `err` for
 * lines left unfixed, and then, where asked, that result put over the file after an optional
 * backup.
 */
#include "check/fix_write.h"

#include "check/fix.h"
#include "platform/platform.h"

std::string check_fixed_template(const char* file_name, const std::string& text,
                                 const std::vector<check_fix>& fixes,
                                 unsigned long* applied, check_out* err) {
  unsigned long skipped = 0;
  std::string fixed = check_fix_template(text, fixes, &skipped, applied);
  if (skipped != 0) {
    // A line whose bytes are not the line as read (a CR inside it, which
    // the text conventions drop) is left as it is.
    check_out_str(err, "qondel-check: ");
    check_out_str(err, file_name);
    check_out_str(err, ": ");
    check_out_number(err, skipped, 0);
    check_out_str(err, skipped == 1 ? " line left unfixed" : " lines left unfixed");
    check_out_str(err, ": its bytes are not the line as qondel reads it");
    check_out_eol(err);
  }
  return fixed;
}

int check_fix_in_place(const char* path, const char* suffix,
                       const std::string& text, const std::string& fixed,
                       std::string* failed) {
  // The input is let go of before any file is replaced, and the backup is written first, so a
  // failed backup leaves the template file as it was.
  plat_close_input();
  if (suffix[0] != '\0') {
    const std::string backup = std::string(path) + suffix;
    if (plat_replace_file(backup.c_str(), text.data(), text.size()) != 0) {
      *failed = backup;
      return -1;
    }
  }
  if (plat_replace_file(path, fixed.data(), fixed.size()) != 0) {
    *failed = path;
    return -1;
  }
  return 0;
}
