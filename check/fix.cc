#include "check/fix.h"

#include <algorithm>
#include <map>

check_fix check_fix_replace(unsigned long line, const char* text,
                            size_t line_size, size_t start, size_t size,
                            const std::string& to) {
  check_fix fix;
  fix.line = line;
  fix.text.assign(text, line_size);
  fix.edits.push_back(check_edit{start, std::string(text + start, size), to});
  return fix;
}

namespace {

bool same(const check_edit& a, const check_edit& b) {
  return a.start == b.start && a.from == b.from && a.to == b.to;
}

// Do the two edits touch the same bytes, or insert at the same place?
bool overlap(const check_edit& a, const check_edit& b) {
  const size_t a_end = a.start + a.from.size();
  const size_t b_end = b.start + b.from.size();
  if (a.start == b.start) return true;
  return a.start < b_end && b.start < a_end;
}

}  // namespace

int check_fix_merge(check_fix* into, const check_fix& more) {
  if (into->line == 0) {
    *into = more;
    return 0;
  }
  if (into->line != more.line) return -1;
  std::vector<check_edit> edits = into->edits;
  for (const check_edit& e : more.edits) {
    bool known = false;
    for (const check_edit& have : edits) {
      if (same(have, e)) {
        known = true;
      } else if (overlap(have, e)) {
        return -1;
      }
    }
    if (!known) edits.push_back(e);
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const check_edit& a, const check_edit& b) {
                     return a.start < b.start;
                   });
  into->edits = edits;
  return 0;
}

std::string check_fix_applied(const check_fix& fix) {
  std::string line;
  size_t at = 0;
  for (const check_edit& e : fix.edits) {
    line.append(fix.text, at, e.start - at);
    line += e.to;
    at = e.start + e.from.size();
  }
  if (at < fix.text.size()) line.append(fix.text, at, std::string::npos);
  return line;
}

std::vector<check_fix> check_fixes_by_line(const std::vector<check_fix>& fixes) {
  std::map<unsigned long, check_fix> lines;
  for (const check_fix& f : fixes) {
    if (f.line == 0) continue;
    check_fix& merged = lines[f.line];
    check_fix_merge(&merged, f);  // a conflicting fix is left out
  }
  std::vector<check_fix> out;
  for (const auto& l : lines) out.push_back(l.second);
  return out;
}

bool check_fix_fits(const std::string& text, size_t line_start,
                    const std::vector<check_edit>& edits) {
  const size_t lf = text.find('\n', line_start);
  const size_t end = lf == std::string::npos ? text.size() : lf;
  for (const check_edit& e : edits) {
    if (line_start + e.start + e.from.size() > end ||
        text.compare(line_start + e.start, e.from.size(), e.from) != 0)
      return false;
  }
  return true;
}

std::string check_fix_template(const std::string& text,
                               const std::vector<check_fix>& fixes,
                               unsigned long* skipped, unsigned long* applied) {
  const std::vector<check_fix> lines = check_fixes_by_line(fixes);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;           // start of the current line in `text`
  unsigned long line = 1;
  for (const check_fix& fix : lines) {
    // Copy whole lines up to the fixed one.
    while (line < fix.line && pos < text.size()) {
      const size_t lf = text.find('\n', pos);
      const size_t next = lf == std::string::npos ? text.size() : lf + 1;
      out.append(text, pos, next - pos);
      pos = next;
      ++line;
    }
    if (line != fix.line) break;
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    if (!check_fix_fits(text, pos, fix.edits)) {
      ++*skipped;
      continue;
    }
    ++*applied;
    size_t at = pos;
    for (const check_edit& e : fix.edits) {
      out.append(text, at, pos + e.start - at);
      out += e.to;
      at = pos + e.start + e.from.size();
    }
    out.append(text, at, end - at);
    pos = end;
    // The line end and the lines after it are copied as they stand.
  }
  out.append(text, pos, std::string::npos);
  return out;
}
