// Micro-benchmarks of the filter's per-line decision and of the wildcard
// matcher at its worst case.

#include <stdlib.h>

#include <string>

#include "benchmark/benchmark.h"
#include "cond/cond.h"
#include "cond/reader.h"

namespace {

// The tool's configuration, with RELEASE defined.
cond_state tool_state() {
  cond_state s;
  cond_init_tool(&s);
  return s;
}

void define_names() {
  cond_names_clear();
  cond_define("RELEASE");
  cond_define("FAST");
  cond_define("UNIX");
}

// One ordinary line, decided again and again in a live or a dropped region.
void BM_OrdinaryLine(benchmark::State& bench, const char* line, int live) {
  cond_state s = tool_state();
  if (!live) {
    define_names();
    cond_line("!ifdef DEBUG\n", &s);  // opens a dropped block
  }
  for (auto _ : bench) {
    benchmark::DoNotOptimize(cond_line(line, &s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_OrdinaryLine, command_live,
                  "\t$(CC) $(CFLAGS) -O2 -c -o $@ $<\n", 1);
BENCHMARK_CAPTURE(BM_OrdinaryLine, rule_live,
                  "net/queue_timer.o: net/queue_timer.c net/queue.h\n", 1);
BENCHMARK_CAPTURE(BM_OrdinaryLine, comment_live,
                  "# Objects of the network layer\n", 1);
BENCHMARK_CAPTURE(BM_OrdinaryLine, blank_live, "\n", 1);
BENCHMARK_CAPTURE(BM_OrdinaryLine, command_dropped,
                  "\t$(CC) $(CFLAGS) -O2 -c -o $@ $<\n", 0);

// A block opened and closed: each iteration decides both directive lines,
// so the state is the same at the start of every iteration.
void BM_DirectivePair(benchmark::State& bench, const char* open, int dropped) {
  define_names();
  setenv("QB_CC", "gcc-12", 1);
  setenv("QB_HOME", "/home/build/src", 1);
  cond_state s = tool_state();
  if (dropped) cond_line("!iffalse\n", &s);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(cond_line(open, &s));
    benchmark::DoNotOptimize(cond_line("!endif\n", &s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_DirectivePair, ifdef_defined, "!ifdef UNIX\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, ifdef_list_undefined,
                  "!ifdef DEBUG TRACE GUI # none of them\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, ifndef, "!   ifndef SMALL\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, if_env_patterns,
                  "!if$QB_CC clang* gcc-1?\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, ifn_env_unset, "!ifn$QB_UNSET\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, iftrue, "!iftrue\n", 0);
BENCHMARK_CAPTURE(BM_DirectivePair, ifdef_in_dropped_region,
                  "!ifdef UNIX\n", 1);

// Worst cases of the matcher: patterns of 31 bytes with 15 stars, against a
// text that almost matches everywhere and fails only at the end.
const char* const kAlternating = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*ab";
const char* const kStarsFirst = "***************aaaaaaaaaaaaaaab";

void BM_WildWorst(benchmark::State& bench, const char* pattern) {
  const std::string text(static_cast<size_t>(bench.range(0)), 'a');
  for (auto _ : bench) {
    benchmark::DoNotOptimize(wild_match(pattern, text.c_str()));
  }
  bench.SetComplexityN(bench.range(0));
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                          bench.range(0));
}
// Text lengths of 1, 2, 4 and 8 KiB.
const int64_t kTextMin = 1 << 10;
const int64_t kTextMax = 8 << 10;
BENCHMARK_CAPTURE(BM_WildWorst, alternating, kAlternating)
    ->RangeMultiplier(2)->Range(kTextMin, kTextMax)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_WildWorst, stars_first, kStarsFirst)
    ->RangeMultiplier(2)->Range(kTextMin, kTextMax)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
