/*
 * Writes findings and text through a text_out buffered in the check_out's own storage, adding the
 * line end only where check_out_eol is called. Every writer ends in check_out_bytes, so bytes
 * leave only when the buffer fills or on a flush; a failed flush is reported on a second
 * check_out.
 */
#include "check/output.h"

#include <string.h>

#include "check/messages.h"

void check_out_open(check_out* out, raw_write_fn write, error_text_fn why,
                    void* ctx, int fd, const char* eol) {
  text_out_open(&out->raw, write, why, ctx, fd, out->buf, sizeof out->buf);
  out->eol = eol;
}

void check_out_bytes(check_out* out, const char* bytes, size_t size) {
  text_out_raw(&out->raw, bytes, size);
}

void check_out_str(check_out* out, const char* text) {
  check_out_bytes(out, text, strlen(text));
}

void check_out_number(check_out* out, unsigned long n, int width) {
  // A width of zero or less becomes 0, which prints the number as wide as it is.
  const check_digits d(n, width > 0 ? static_cast<size_t>(width) : 0);
  check_out_bytes(out, d.data(), d.size());
}

void check_out_quoted(check_out* out, const char* text, size_t size,
                      size_t max) {
  const std::string q = check_quote(text, size, max);
  check_out_bytes(out, q.data(), q.size());
}

void check_out_eol(check_out* out) { check_out_str(out, out->eol); }

int check_out_flush_or_tell(check_out* out, check_out* err) {
  if (check_out_flush(out) == 0) return 0;
  check_out_str(err, "qondel-check: write error: ");
  // The reason is the one the text_out kept for its failed write; `err` is only buffered here, and
  // the caller flushes it.
  check_out_str(err, out->raw.error);
  check_out_eol(err);
  return -1;
}

namespace {

void place(check_out* out, const char* file, unsigned long line,
           unsigned long column) {
  check_out_str(out, file);
  check_out_str(out, ":");
  check_out_number(out, line, 0);
  check_out_str(out, ":");
  check_out_number(out, column, 0);
  check_out_str(out, ": ");
}

}  // namespace

void check_out_finding(check_out* out, const check_finding& f) {
  // A line of 0 marks a finding about the command line, which has no place in the template.
  if (f.line == 0) {
    check_out_str(out, "qondel-check: ");
  } else {
    place(out, f.file, f.line, f.column);
  }
  check_out_str(out, CHECK_LEVEL);
  check_out_str(out, ": ");
  const std::string text = check_message(f);
  check_out_bytes(out, text.data(), text.size());
  check_out_str(out, " [");
  check_out_str(out, check_id_name(f.id));
  check_out_str(out, "]");
  if (!f.build.empty()) {
    check_out_str(out, " (");
    check_out_str(out, f.build.c_str());
    check_out_str(out, ")");
  }
  check_out_eol(out);
  for (size_t i = 0; i < f.notes.size(); ++i) {
    const check_note& n = f.notes[i];
    // Each note takes the finding's file but its own line and column.
    place(out, f.file, n.line, n.column);
    check_out_str(out, "note: ");
    const std::string note = check_note_text(f, i);
    check_out_bytes(out, note.data(), note.size());
    check_out_eol(out);
  }
}
