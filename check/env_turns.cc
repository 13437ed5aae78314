#include "check/env_turns.h"

#include <algorithm>

check_env_turns::check_env_turns(const std::vector<check_build>& builds)
    : of_(builds.size()) {
  for (const check_build& build : builds)
    for (const check_setting& setting : build.env)
      if (std::find(names_.begin(), names_.end(), setting.name) == names_.end())
        names_.push_back(setting.name);
  for (const std::string& name : names_) {
    const char* v = plat_getenv(name.c_str());
    own_.push_back(value{v != nullptr, v != nullptr ? v : ""});
  }
  // A build's settings in its order, as check_build_enter makes them: a
  // variable set twice keeps the last value.
  for (size_t b = 0; b < builds.size(); ++b) {
    of_[b] = own_;
    for (const check_setting& setting : builds[b].env) {
      const size_t i = static_cast<size_t>(
          std::find(names_.begin(), names_.end(), setting.name) - names_.begin());
      of_[b][i] = value{!setting.unset, setting.unset ? "" : setting.value};
    }
  }
  for (const value& v : own_) in_place_.push_back(&v);
  for (size_t i = 0; i < names_.size(); ++i)
    table_.push_back(plat_env_entry{names_[i].c_str(), own_[i].c_str()});
  if (table_.empty() || plat_env_overlay(table_.data(), table_.size()) != 0)
    table_.clear();
}

check_env_turns::~check_env_turns() {
  if (!table_.empty()) plat_env_overlay(nullptr, 0);
}

// Gives variable `i` the value `to` in the environment itself.  Every
// build's variables were set once before: the system takes them.
void check_env_turns::put(size_t i, const value& to) {
  if (*in_place_[i] != to) plat_setenv(names_[i].c_str(), to.c_str());
  in_place_[i] = &to;
}

void check_env_turns::leave() {
  if (!table_.empty()) {
    plat_env_overlay(nullptr, 0);
    table_.clear();
    return;
  }
  for (size_t i = 0; i < names_.size(); ++i) put(i, own_[i]);
}

void check_env_turns::enter(size_t build, const char* line, size_t size) {
  if (!table_.empty()) {
    // The table takes the build's values as they stand.
    for (size_t i = 0; i < table_.size(); ++i)
      table_[i].value = of_[build][i].c_str();
    return;
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    // A variable the line tests is named on it.
    const std::string& name = names_[i];
    if (line == nullptr ||
        std::search(line, line + size, name.begin(), name.end()) != line + size)
      put(i, of_[build][i]);
  }
}
