#include "check/fix.h"

#include <algorithm>
#include <map>
#include <string>

#include "check/escape.h"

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

int check_fix_settle(check_fix* fix, std::string* why, check_line_draws* draws) {
  const std::string& was = fix->text;
  std::string now = check_fix_applied(*fix);
  int round = 0;
  for (;; ++round) {
    const std::vector<check_finding> found = draws->draws(fix->line, now);
    if (found.empty()) break;
    // What the rewritten line still draws is mended with it, where its
    // rules offer a mend that fits with the others.
    check_fix more;
    bool mends = round + 1 < CHECK_FIX_ROUNDS;
    for (const check_finding& f : found)
      mends = mends && f.fix.line != 0 && check_fix_merge(&more, f.fix) == 0;
    if (!mends) {
      *why = "no fix is offered: written " +
             check_quote(now.data(), now.size(), CHECK_QUOTE_LINE) +
             ", the line draws [" + check_id_name(found[0].id) + "]";
      return -1;
    }
    now = check_fix_applied(more);
  }
  // The rules' own edits where they were enough; otherwise one edit: the
  // bytes between what the line keeps at its start and end.
  if (round == 0) return 0;
  size_t head = 0;
  while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
  size_t tail = 0;
  while (tail < was.size() - head && tail < now.size() - head &&
         was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  const unsigned long opener = fix->opener;
  const bool closes = fix->closes;
  *fix = check_fix_replace(fix->line, was.data(), was.size(), head,
                           was.size() - head - tail,
                           now.substr(head, now.size() - head - tail));
  fix->opener = opener;
  fix->closes = closes;
  return 0;
}

namespace {

std::string stays(const check_fix& fix, const char* which, unsigned long line) {
  const std::string written = check_fix_applied(fix);
  return "no fix is offered: written " +
         check_quote(written.data(), written.size(), CHECK_QUOTE_LINE) +
         ", the line that " + which + " its block, line " +
         std::to_string(line) + ", stays as it is";
}

// A block's lines are fixed together or not at all: a fix whose opener's
// fix is not offered goes, and so does an opener's fix whose '!endif''s
// fix went, until none is left that needs one that went.
void withdraw_apart(std::map<unsigned long, check_fix>& merged,
                    std::map<unsigned long, std::string>& why,
                    const std::vector<unsigned long>& offered) {
  const auto stands = [&](unsigned long line) {
    if (std::find(offered.begin(), offered.end(), line) != offered.end())
      return true;
    return merged.count(line) != 0 && why[line].empty();
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& m : merged) {
      const check_fix& fix = m.second;
      if (fix.opener == 0 || !why[m.first].empty()) continue;
      if (!stands(fix.opener)) {
        why[m.first] = stays(fix, "opens", fix.opener);
        changed = true;
      }
    }
    for (auto& m : merged) {
      const check_fix& fix = m.second;
      if (fix.opener == 0 || !fix.closes || why[m.first].empty()) continue;
      const auto opener = merged.find(fix.opener);
      if (opener == merged.end() || !why[opener->first].empty()) continue;
      why[opener->first] = stays(opener->second, "closes", m.first);
      changed = true;
    }
  }
}

}  // namespace

void check_fix_gate(const std::vector<check_finding*>& findings,
                    check_line_draws* draws,
                    const std::vector<unsigned long>& offered) {
  // The fixes of a line are one rewrite: every finding's part of it
  // together, checked by every rule before any finding offers it.
  std::map<unsigned long, check_fix> merged;
  std::map<unsigned long, std::string> why;  // why a line gets none
  for (const check_finding* f : findings) {
    if (f->fix.line == 0 || why.count(f->fix.line) != 0) continue;
    if (check_fix_merge(&merged[f->fix.line], f->fix) != 0)
      why[f->fix.line] = "no fix is offered: the rewrites of this line's findings "
                         "overlap";
  }
  for (auto& m : merged) {
    if (why.count(m.first) == 0) check_fix_settle(&m.second, &why[m.first], draws);
  }
  withdraw_apart(merged, why, offered);
  for (check_finding* f : findings) {
    const unsigned long line = f->fix.line;
    if (line == 0) continue;
    const std::string& no = why[line];
    if (no.empty()) {
      f->fix = merged[line];
    } else {
      f->fix = check_fix();
      f->notes.push_back(check_note{line, 1, no});
    }
  }
}
