// --fix: the template written again with every fix applied, to standard
// output or over its file.
#ifndef QONDEL_CHECK_FIX_WRITE_H_
#define QONDEL_CHECK_FIX_WRITE_H_

#include <string>
#include <vector>

#include "check/findings.h"
#include "check/output.h"

/// The template `text` (named `file_name` in messages) with `fixes`
/// applied, the number of lines they rewrote in `*applied`; lines left as
/// they were, whose bytes are not the line as qondel reads it, are told on
/// `err`.
std::string check_fixed_template(const char* file_name, const std::string& text,
                                 const std::vector<check_fix>& fixes,
                                 unsigned long* applied, check_out* err);

/// Puts `fixed` over the file `path`, the old bytes `text` kept beside it
/// as `path` followed by `suffix` when that is not empty.  The template is
/// read whole by then: its file is let go of.  Returns 0, or -1 with
/// `*failed` the file that could not be written (why in plat_error_text).
int check_fix_in_place(const char* path, const char* suffix,
                       const std::string& text, const std::string& fixed,
                       std::string* failed);

#endif  // QONDEL_CHECK_FIX_WRITE_H_
