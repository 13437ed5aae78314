#include "check/told.h"

#include <unordered_map>
#include <utility>

#include "check/messages.h"

namespace {

// What makes two builds' findings the same finding: where it is, what it
// is, and every word it says; written after `key`.
void key_to(std::string* key, const check_finding& f) {
  *key += std::to_string(f.line) + ':' + std::to_string(f.column) + ':' +
          check_id_name(f.id) + ':';
  check_message_to(key, f);
  for (size_t i = 0; i < f.notes.size(); ++i) {
    *key += '\n' + std::to_string(f.notes[i].line) + ':' +
            std::to_string(f.notes[i].column) + ':';
    check_note_text_to(key, f, i);
  }
}

}  // namespace

std::string check_builds_name(const std::vector<int>& builds) {
  std::string name = "builds ";
  for (size_t i = 0; i < builds.size();) {
    // A run of three or more builds in a row is written as its ends.
    size_t j = i;
    while (j + 1 < builds.size() && builds[j + 1] == builds[j] + 1) ++j;
    if (i > 0) name += ", ";
    name += std::to_string(builds[i]);
    if (j >= i + 2) {
      name += '-' + std::to_string(builds[j]);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return name;
}

std::vector<check_reported> check_told(std::vector<check_reported> all,
                                       const std::vector<check_build>& builds) {
  const int count = static_cast<int>(builds.size());
  std::vector<std::vector<int>> in;  // the builds each one told holds in
  std::vector<bool> of_all;           // told of every build together
  std::vector<check_reported> told;
  // Each one told, by a hash of its key: the key itself is made again to
  // tell two of one hash apart rather than kept, so that what is held
  // does not grow with the words of every finding.
  std::unordered_multimap<size_t, size_t> index;
  std::string key, other;
  told.reserve(all.size());
  for (check_reported& r : all) {
    key.clear();
    key_to(&key, r.finding);
    const size_t hash = std::hash<std::string>()(key);
    size_t at = told.size();
    const auto same = index.equal_range(hash);
    for (auto i = same.first; i != same.second && at == told.size(); ++i) {
      other.clear();
      key_to(&other, told[i->second].finding);
      if (other == key) at = i->second;
    }
    const int build = r.build;
    if (at == told.size()) {
      index.emplace(hash, at);
      told.push_back(std::move(r));
      in.emplace_back();
      of_all.push_back(false);
    }
    std::vector<int>& holds = in[at];
    if (build == 0) {
      of_all[at] = true;
      holds.clear();
      for (int b = 1; b <= count; ++b) holds.push_back(b);
    } else if (holds.empty() || holds.back() < build) {
      // Each build's findings come after those of the builds before it.
      holds.push_back(build);
    }
  }
  for (size_t i = 0; i < told.size(); ++i) {
    check_reported& r = told[i];
    check_finding& f = r.finding;
    f.build.clear();
    f.builds.clear();
    if (count == 1) {
      // The only build is named by nothing; a report still says which
      // build a finding that follows its run comes from.
      r.build = check_id_follows_run(f.id) ? r.build : 0;
    } else if (in[i].size() == 1) {
      r.build = in[i][0];
      check_append_build(&f.build, r.build, builds[static_cast<size_t>(r.build - 1)]);
    } else {
      r.build = 0;
      if (static_cast<int>(in[i].size()) != count) {
        f.builds = in[i];
        f.build = check_builds_name(f.builds);
      } else if (check_id_follows_run(f.id) && !of_all[i]) {
        // What each build's run found, found by every one: said so, as a
        // finding of some builds names them.  What is told of the
        // template's text, or of every build together, needs no name.
        f.build = "every build";
      }
    }
  }
  return told;
}
