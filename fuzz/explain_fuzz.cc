// qondel-check --explain against the filter qondel runs: for any template,
// names, environment and read sizes (see fuzz_input.h), the listing has one
// row per piece in input order, each with its line number, and the rows
// marked '+' are exactly the pieces qondel writes.  Checked again with
// nothing listed, so that plain lines are taken in runs, it reports the
// same findings.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "check/checker.h"
#include "cond/cond.h"
#include "cond/reader.h"
#include "tests/support/fake_io.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/pieces.h"

namespace {

void Fail(const char* what) {
  fprintf(stderr, "explain mismatch: %s\n", what);
  abort();
}

// What one check wrote, and its status.
struct Checked {
  int status;
  std::string written[3];  // by stream
};

// Checks the input's template with its names; `listed` lists every piece
// and the names tested (--explain --names).
Checked Check(const fuzz::Input& input, const std::vector<const char*>& names,
              int listed) {
  cond_names_clear();
  support::FakeInput fake_in = support::MakeInput(input.body, input.reads);
  support::FakeOutput fake_out;
  check_out out, err;
  check_out_open(&out, support::FakeWrite, support::FakeWhy, &fake_out, 1, "\n");
  check_out_open(&err, support::FakeWrite, support::FakeWhy, &fake_out, 2, "\n");
  const check_config config = {"t", listed, listed, 0, names.data(),
                               static_cast<int>(names.size())};
  check_raw_source source(support::FakeRead, support::FakeWhy, &fake_in);
  Checked run;
  check_text_sink told(&err);
  run.status = check_run(config, &source, &out, &told, &err);
  if (check_out_flush(&err) != 0) run.status = 2;
  for (int i = 0; i < 3; ++i) run.written[i] = fake_out.written[i];
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Parse(data, size);
  const fuzz::Environment env(input.env);
  std::vector<const char*> names;
  for (const std::string& a : input.args) names.push_back(a.c_str());

  // The checker, with the listing on.
  const Checked listed = Check(input, names, 1);
  const std::string* written = listed.written;
  if (listed.status != 0 && listed.status != 1) Fail("status other than 0 or 1");
  if ((listed.status == 1) != (written[2].find("warning: ") != std::string::npos))
    Fail("status does not tell whether something was reported");

  // The same check with nothing listed, which takes the lines between
  // directives as runs: the same findings, told the same way.
  const Checked quiet = Check(input, names, 0);
  if (quiet.status != listed.status)
    Fail("status differs when lines are taken as runs");
  if (quiet.written[2] != written[2])
    Fail("findings differ when lines are taken as runs");
  if (!quiet.written[1].empty()) Fail("output with nothing listed");

  // qondel's decisions on the pieces the input holds.
  fuzz::DefineNames(input);
  cond_state state;
  cond_init_tool(&state);
  std::string want;
  size_t line = 1;
  for (const std::string& piece : support::ReferencePieces(input.body)) {
    const int w = cond_line(piece.c_str(), &state);
    char number[16];
    snprintf(number, sizeof number, "%6zu", line);
    want += number;
    want += w ? " + " : " ? ";
    want.append(piece, 0, piece.back() == '\n' ? piece.size() - 1 : piece.size());
    want += '\n';
    if (piece.back() == '\n') ++line;
  }

  // The rows, up to the names listing that follows them; '-' and '=' are
  // both "not written" here.
  std::string got = written[1].substr(0, want.size());
  if (got.size() != want.size()) Fail("fewer rows than pieces");
  for (size_t i = 0; i < want.size(); i = want.find('\n', i) + 1) {
    const char mark = got[i + 7];
    if (mark != '+' && mark != '-' && mark != '=') Fail("no mark");
    if (mark != '+') got[i + 7] = '?';
  }
  if (got != want) Fail("rows differ from qondel's pieces and decisions");
  return 0;
}
