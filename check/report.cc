#include "check/report.h"

#include <string.h>

#include "check/messages.h"

bool check_id_follows_run(check_id id) { return check_words_of(id).per_build; }

void check_append_build(std::string* to, int number, const check_build& build) {
  to->append("build ");
  to->append(std::to_string(static_cast<unsigned long>(number)));
  if (!build.spec.empty()) {
    // Shown as a quote shows it, without the quotes.
    const std::string shown =
        check_quote(build.spec.data(), build.spec.size(), build.spec.size());
    to->append(": ");
    to->append(shown, 1, shown.size() - 2);
  }
}

namespace {

// Bytes of a document gathered before they are handed on.
const size_t kBlock = 64 * 1024;

// A row's record in the file: its line, depth and whether it is a
// directive, then the sizes of its marks and text, then their bytes.
struct row_head {
  unsigned long line;
  int depth;
  unsigned int directive;
  size_t marks;
  size_t text;
};

}  // namespace

bool check_row_file::open() {
  if (spool_.to_file() == 0) return true;
  // The rows are held instead: nothing of this file is told.
  spool_.clear();
  return false;
}

void check_row_file::add(const check_row& row) {
  // Past a failure the rows would only be held in memory, to no use.
  if (spool_.error() != nullptr) return;
  const row_head head{row.line, row.depth, row.directive ? 1u : 0u,
                      row.marks.size(), row.text.size()};
  spool_.write(&head, sizeof head);
  spool_.write(row.marks.data(), row.marks.size());
  spool_.write(row.text.data(), row.text.size());
}

void check_row_file::rewind() {
  buf_.clear();
  pos_ = 0;
  if (error() == nullptr) spool_.rewind();
}

// Reads until `need` bytes are there to take; false at the end of the file
// (or when a read failed).
bool check_row_file::fill(size_t need) {
  if (buf_.size() - pos_ >= need) return true;
  buf_.erase(0, pos_);
  pos_ = 0;
  while (buf_.size() < need) {
    const char* bytes = nullptr;
    const long got = spool_.next(&bytes);
    if (got <= 0) return false;
    buf_.append(bytes, static_cast<size_t>(got));
  }
  return true;
}

bool check_row_file::next(check_row* row) {
  if (error() != nullptr || !fill(sizeof(row_head))) return false;
  row_head head;
  memcpy(&head, buf_.data() + pos_, sizeof head);
  pos_ += sizeof head;
  if (!fill(head.marks + head.text)) {
    // Written whole, so read whole: a file cut short failed somewhere.
    if (error_.empty()) error_ = "the temporary file was cut short";
    return false;
  }
  row->line = head.line;
  row->depth = head.depth;
  row->directive = head.directive != 0;
  row->marks.assign(buf_, pos_, head.marks);
  pos_ += head.marks;
  row->text.assign(buf_, pos_, head.text);
  pos_ += head.text;
  return true;
}

check_row_reader::check_row_reader(const check_report& report)
    : report_(report) {
  if (report_.row_file != nullptr) report_.row_file->rewind();
}

const check_reported* check_finding_reader::next() {
  if (at_ < report_.findings.size()) return &report_.findings[at_++];
  if (at_ >= count() || report_.later == nullptr || !report_.later->next(&later_))
    return nullptr;
  ++at_;
  return &later_;
}

const check_row* check_row_reader::next() {
  if (report_.row_file != nullptr)
    return report_.row_file->next(&row_) ? &row_ : nullptr;
  return at_ < report_.rows.size() ? &report_.rows[at_++] : nullptr;
}

void check_doc_spill(check_doc* doc) {
  if (doc->to != nullptr && doc->text.size() >= kBlock) check_doc_end(doc);
}

void check_doc_end(check_doc* doc) {
  if (doc->to == nullptr) return;
  if (!doc->failed && !doc->text.empty() &&
      doc->to->put(doc->text.data(), doc->text.size()) != 0)
    doc->failed = true;
  doc->text.clear();
}
