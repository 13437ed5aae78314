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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Parse(data, size);
  const fuzz::Environment env(input.env);
  std::vector<const char*> names;
  for (const std::string& a : input.args) names.push_back(a.c_str());

  // The checker, with the listing on.
  cond_names_clear();
  support::FakeInput fake_in = support::MakeInput(input.body, input.reads);
  support::FakeOutput fake_out;
  const std::string* written = fake_out.written;
  check_out out, err;
  check_out_open(&out, support::FakeWrite, support::FakeWhy, &fake_out, 1, "\n");
  check_out_open(&err, support::FakeWrite, support::FakeWhy, &fake_out, 2, "\n");
  const check_config config = {"t", nullptr, 1, 1, 0, names.data(),
                               static_cast<int>(names.size())};
  const check_source source = {support::FakeRead, support::FakeWhy, &fake_in};
  int status = check_run(config, source, &out,
                         check_sink{check_text_take, &err}, &err);
  if (check_out_flush(&err) != 0) status = 2;
  if (status != 0 && status != 1) Fail("status other than 0 or 1");
  if ((status == 1) != (written[2].find("warning: ") != std::string::npos))
    Fail("status does not tell whether something was reported");

  // The same check with nothing listed, which takes the lines between
  // directives as runs: the same findings, told the same way.
  cond_names_clear();
  support::FakeInput quiet_in = support::MakeInput(input.body, input.reads);
  support::FakeOutput quiet_out;
  check_out qout, qerr;
  check_out_open(&qout, support::FakeWrite, support::FakeWhy, &quiet_out, 1, "\n");
  check_out_open(&qerr, support::FakeWrite, support::FakeWhy, &quiet_out, 2, "\n");
  const check_config quiet = {"t", nullptr, 0, 0, 0, names.data(),
                              static_cast<int>(names.size())};
  const check_source quiet_source = {support::FakeRead, support::FakeWhy, &quiet_in};
  int quiet_status = check_run(quiet, quiet_source, &qout,
                               check_sink{check_text_take, &qerr}, &qerr);
  if (check_out_flush(&qerr) != 0) quiet_status = 2;
  if (quiet_status != status) Fail("status differs when lines are taken as runs");
  if (quiet_out.written[2] != written[2])
    Fail("findings differ when lines are taken as runs");
  if (!quiet_out.written[1].empty()) Fail("output with nothing listed");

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
