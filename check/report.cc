#include "check/report.h"

#include <string.h>

#include "check/messages.h"
#include "platform/platform.h"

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

// Bytes gathered before they are handed on: a temporary file's writes and
// reads, and a document's.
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

check_row_file::~check_row_file() {
  if (fd_ >= 0) plat_temp_close(fd_);
}

bool check_row_file::open() {
  fd_ = plat_temp_file();
  return fd_ >= 0;
}

void check_row_file::fail() {
  if (error_.empty()) error_ = plat_error_text();
  buf_.clear();
  pos_ = 0;
}

void check_row_file::add(const check_row& row) {
  if (!error_.empty()) return;
  const row_head head{row.line, row.depth, row.directive ? 1u : 0u,
                      row.marks.size(), row.text.size()};
  buf_.append(reinterpret_cast<const char*>(&head), sizeof head);
  buf_.append(row.marks);
  buf_.append(row.text);
  if (buf_.size() >= kBlock) {
    if (plat_temp_write(fd_, buf_.data(), buf_.size()) != 0) fail();
    buf_.clear();
  }
}

void check_row_file::rewind() {
  if (!error_.empty()) return;
  if (!reading_ && !buf_.empty() &&
      plat_temp_write(fd_, buf_.data(), buf_.size()) != 0) {
    fail();
    return;
  }
  reading_ = true;
  buf_.clear();
  pos_ = 0;
  if (plat_temp_rewind(fd_) != 0) fail();
}

// Reads until `need` bytes are there to take; false at the end of the file
// (or when a read failed).
bool check_row_file::fill(size_t need) {
  if (buf_.size() - pos_ >= need) return true;
  buf_.erase(0, pos_);
  pos_ = 0;
  std::vector<unsigned char> block(kBlock);
  while (buf_.size() < need) {
    const long got = plat_temp_read(fd_, block.data(), block.size());
    if (got < 0) fail();
    if (got <= 0) return false;
    buf_.append(reinterpret_cast<const char*>(block.data()),
                static_cast<size_t>(got));
  }
  return true;
}

bool check_row_file::next(check_row* row) {
  if (!error_.empty() || !reading_ || !fill(sizeof(row_head))) return false;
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
  if (at_ >= count() || report_.later.next == nullptr ||
      !report_.later.next(report_.later.ctx, &later_))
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
  if (doc->put != nullptr && doc->text.size() >= kBlock) check_doc_end(doc);
}

void check_doc_end(check_doc* doc) {
  if (doc->put == nullptr) return;
  if (!doc->failed && !doc->text.empty() &&
      doc->put(doc->ctx, doc->text.data(), doc->text.size()) != 0)
    doc->failed = true;
  doc->text.clear();
}
