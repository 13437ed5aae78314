// The wildcard matcher as first described: recursion over every place a
// '*' could stop.  Exponential, so only for checking the real one on small
// inputs, in the unit tests and the fuzzers.
#ifndef QONDEL_TESTS_SUPPORT_WILD_ORACLE_H_
#define QONDEL_TESTS_SUPPORT_WILD_ORACLE_H_

namespace oracle {

inline int OracleMatch(const char* p, const char* t) {
  if (p == nullptr || *p == '\0') return 1;
  if (p[0] == '*' && p[1] == '\0') return 1;
  if (t == nullptr) return 0;
  while (*p != '\0' && *t != '\0') {
    if (*p == '*') {
      if (p[1] == '\0') return 1;
      ++p;
      for (; *t != '\0'; ++t) {
        if (OracleMatch(p, t)) return 1;
      }
      return 0;
    }
    if (*p == '?') {
      ++p;
      ++t;
      continue;
    }
    char want = *p;
    if (want == '\\' && p[1] != '\0') {
      ++p;
      want = *p;
    }
    if (want != *t) return 0;
    ++p;
    ++t;
  }
  if (*t != '\0') return 0;
  if (*p == '\0') return 1;
  if (p[0] == '*' && p[1] == '\0') return 1;
  return 0;
}

}  // namespace oracle

#endif  // QONDEL_TESTS_SUPPORT_WILD_ORACLE_H_
