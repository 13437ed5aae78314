// How long qondel-check's language server takes from a changed document to
// its diagnostics and inactive regions: a 10,000-line template, checked
// for the 8 builds of a builds file, edited one line at a time.  Each
// round times one textDocument/didChange handled whole: the message read,
// every build checked, the chosen build read again, both notifications
// written (to memory).  Prints the median, the 90th percentile and the
// worst round.
//
// usage: lsp_latency [ROUNDS]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/lsp/server.h"

namespace {

using json = nlohmann::json;

const int kLines = 10000;
const int kBuilds = 8;

struct sink : lsp_transport {
  unsigned long diagnostics = 0;
  unsigned long regions = 0;
  size_t bytes = 0;
  void send(const std::string& body) override {
    bytes += body.size();
    if (body.find("\"textDocument/publishDiagnostics\"") != std::string::npos)
      ++diagnostics;
    if (body.find("\"textDocument/inactiveRegions\"") != std::string::npos)
      ++regions;
  }
};

// A template as people write them: blocks on names and variables, nested,
// with make text between; a few slips for findings.
std::vector<std::string> make_template() {
  const char* names[] = {"DEBUG", "RELEASE", "PROFILE", "NET", "TRACE", "STATS"};
  std::vector<std::string> lines;
  for (int b = 0; static_cast<int>(lines.size()) < kLines; ++b) {
    const std::string name = names[b % 6];
    lines.push_back("# part " + std::to_string(b));
    lines.push_back(b % 3 == 0 ? "!if$OS DOS WIN*" : "!ifdef " + name);
    lines.push_back("OBJS_" + std::to_string(b) + " = a" + std::to_string(b) + ".o \\");
    lines.push_back("\tb" + std::to_string(b) + ".o");
    lines.push_back("!ifndef " + std::string(names[(b + 1) % 6]));
    lines.push_back("CFLAGS += -DPART" + std::to_string(b));
    lines.push_back("!endif");
    lines.push_back(b % 50 == 0 ? "!elseif X" : "!else");
    lines.push_back("OBJS_" + std::to_string(b) + " =");
    lines.push_back("");
    lines.push_back(b % 40 == 0 ? "!endif " + name : "!endif");
  }
  lines.resize(kLines);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string message(const char* method, const json& params, int id = 0) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  if (id > 0) m["id"] = id;
  return m.dump();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 200;
  char dir[] = "/tmp/qondel-lsp-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string builds = std::string(dir) + "/builds";
  FILE* f = fopen(builds.c_str(), "w");
  if (f == nullptr) return 2;
  fputs("DEBUG OS=DOS\nRELEASE OS=DOS\nDEBUG NET OS=WIN32\nRELEASE NET OS=WIN32\n"
        "PROFILE OS=UNIX\nTRACE STATS OS=UNIX\nDEBUG TRACE -OS\nRELEASE STATS NET\n",
        f);
  fclose(f);

  sink s;
  LspServer server(&s, "bench");
  server.handle(message(
      "initialize",
      {{"processId", nullptr},
       {"rootUri", std::string("file://") + dir},
       {"capabilities",
        {{"textDocument", {{"inactiveRegionsCapabilities", {{"inactiveRegions", true}}}}}}},
       {"initializationOptions", {{"qondel", {{"builds", "builds"}, {"build", 1}}}}}},
      1));
  std::vector<std::string> lines = make_template();
  const std::string uri = "file:///bench.tpl";
  server.handle(message("textDocument/didOpen",
                        {{"textDocument",
                          {{"uri", uri}, {"languageId", "qondel"}, {"version", 1},
                           {"text", joined(lines)}}}}));
  std::vector<double> ms;   // wall clock
  std::vector<double> cpu;  // the process's CPU time: what a busy machine
                            // adds by running others is not in it
  for (int r = 0; r < rounds; ++r) {
    // One line typed somewhere: a text line, or a directive's condition.
    const size_t at = static_cast<size_t>((r * 7919) % kLines);
    lines[at] = lines[at].compare(0, 7, "!ifdef ") == 0
                    ? "!ifdef " + std::to_string(r)
                    : lines[at] + " ";
    const std::string change = message(
        "textDocument/didChange",
        {{"textDocument", {{"uri", uri}, {"version", r + 2}}},
         {"contentChanges", json::array({{{"text", joined(lines)}}})}});
    const unsigned long before = s.diagnostics;
    timespec cpu_start, cpu_stop;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
    const auto start = std::chrono::steady_clock::now();
    server.handle(change);
    const auto stop = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_stop);
    if (s.diagnostics != before + 1) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    cpu.push_back((cpu_stop.tv_sec - cpu_start.tv_sec) * 1e3 +
                  (cpu_stop.tv_nsec - cpu_start.tv_nsec) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  printf("lsp: %d lines, %d builds, %d changes to diagnostics and inactive "
         "regions:\n  wall median %.1f ms, p90 %.1f ms, worst %.1f ms\n"
         "  CPU  median %.1f ms, p90 %.1f ms, worst %.1f ms\n",
         kLines, kBuilds, rounds, ms[ms.size() / 2], ms[ms.size() * 9 / 10],
         ms.back(), cpu[cpu.size() / 2], cpu[cpu.size() * 9 / 10], cpu.back());
  remove(builds.c_str());
  rmdir(dir);
  return 0;
}
