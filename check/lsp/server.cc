/*
 * Serves the Language Server Protocol for qondel templates. handle parses each framed body, checks
 * that it is JSON-RPC 2.0 and dispatches it through kMethods, whose entries say whether a method
 * is a request or a notification, whether it reads params and whether it may come before
 * initialize or after shutdown. initialize and didChangeConfiguration settings feed choose_builds,
 * which reads the builds file and picks the chosen build. Every change to these analyses each open
 * document again. analyse keeps a TextMap, the chosen build's view and every checked build's
 * findings per document, and publish and the document requests read only these.
 */
#include "check/lsp/server.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "check/escape.h"
#include "check/fix.h"
#include "check/messages.h"
#include "check/report.h"
#include "cond/reader.h"
#include "platform/platform.h"

namespace {

using json = nlohmann::json;

// Bytes of an opening directive shown in a hint at its else or endif.
const size_t kHintMax = 40;
// Bytes of a fixed line shown in a quick fix's title.
const size_t kTitleMax = 60;
// Severities and tags of the protocol.
const int kWarning = 2;
// Hint is the protocol's fourth diagnostic severity, Unnecessary its first diagnostic tag, and
// text document sync kind 1 sends the whole text on each change.
const int kHint = 4;
const int kUnnecessary = 1;
const int kFullSync = 1;
// The columns of the table of methods, by name.
const bool kParams = true;         // reads its params
const bool kNoParams = false;      // has none: null or none is taken
const bool kAnyTime = true;        // before initialize and after shutdown too
const bool kInitialized = false;   // only between them

// The member `key` of `j`, or null when `j` is no object or lacks it.
const json* member(const json& j, const char* key) {
  // The pointer points into `j` and is valid only as long as `j` is.
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const std::string* string_at(const json& j, const char* key) {
  const json* m = member(j, key);
  // Null both when the member is missing and when it is no string; the pointer is the json value's
  // own string, not a copy.
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string*>()
                                        : nullptr;
}

bool true_at(const json& j, const char* key) {
  const json* m = member(j, key);
  // Only a JSON boolean true counts: the string "true" or the number 1 gives false.
  return m != nullptr && m->is_boolean() && m->get<bool>();
}

// A path from a file URI: "file:///a%20b" is "/a b", "file:///C:/x" "C:/x".
std::string uri_path(const std::string& uri) {
  // A URI of any other scheme gives an empty path; analyse then names the document by its URI.
  if (uri.compare(0, 7, "file://") != 0) return std::string();
  std::string path;
  for (size_t i = 7; i < uri.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it ("%20" becomes a blank); a lone or short
    // '%' is kept as it stands.
    if (uri[i] == '%' && i + 2 < uri.size() &&
        isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      path += static_cast<char>(strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  // A slash before a drive letter's colon is dropped, so "/C:/x" becomes "C:/x"; a Unix path keeps
  // its leading slash.
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  return path;
}

// Reads the file at `path` whole.  Returns 0, or -1 with why in `*why`.
int read_file(const std::string& path, std::string* text, std::string* why) {
  // Each block the platform reader hands over is appended to the std::string passed as its
  // context.
  const auto append = [](void* ctx, const unsigned char* bytes, size_t size) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes),
                                           size);
  };
  // The text is appended to, not replaced, so the caller passes an empty string, as choose_builds
  // does.
  if (plat_read_file(path.c_str(), append, text) == 0) return 0;
  *why = plat_error_text();
  return -1;
}

// Template text cut to `max` bytes, no UTF-8 character cut in two.
std::string cut(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a lead byte: for
  // "abcdé" with é as two bytes at 4 and 5 and max 5, text[5] is a continuation byte, n becomes 4
  // and "abcd..." is returned.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n) + "...";
}

// "build N: SPEC" for build N of the builds file; "build SPEC" for a
// build of no number (0).
std::string build_name(long number, const check_build& build) {
  std::string name;
  // check_append_build is given number 1 for a build of no number, and the "build 1: " it writes
  // first is then replaced by "build ", so a SPEC alone reads "build SPEC".
  check_append_build(&name, number > 0 ? static_cast<int>(number) : 1, build);
  if (number == 0) name.replace(0, strlen("build 1: "), "build ");
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages.

void LspServer::send(const json& message) {
  // Template bytes that are no UTF-8 reach a text as U+FFFD.
  transport_->send(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void LspServer::respond(const json& id, const json& result) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void LspServer::fail(const json& id, int code, const std::string& message) {
  send(json{{"jsonrpc", "2.0"},
            {"id", id},
            {"error", {{"code", code}, {"message", message}}}});
}

void LspServer::notify(const char* method, const json& params) {
  send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

void LspServer::show(int type, const std::string& message) {
  notify("window/showMessage",
         json{{"type", type}, {"message", "qondel-check: " + message}});
}

void LspServer::bad_header() {
  // A header that cannot be read yields no id, so the error is answered with a null id.
  fail(nullptr, RPC_PARSE_ERROR, "a message header that cannot be read");
}

// The methods the server takes; any other request is answered "no method",
// and any other notification ($/cancelRequest, $/setTrace, ...) needs
// nothing done.
const LspServer::Method LspServer::kMethods[] = {
    {"initialize", kParams, kAnyTime, &LspServer::initialize, nullptr},
    {"initialized", kNoParams, kInitialized, nullptr, &LspServer::ignore},
    {"shutdown", kNoParams, kInitialized, &LspServer::shutdown, nullptr},
    {"exit", kNoParams, kAnyTime, nullptr, &LspServer::exit},
    {"textDocument/didOpen", kParams, kInitialized, nullptr,
     &LspServer::did_open},
    {"textDocument/didChange", kParams, kInitialized, nullptr,
     &LspServer::did_change},
    {"textDocument/didClose", kParams, kInitialized, nullptr,
     &LspServer::did_close},
    {"workspace/didChangeConfiguration", kParams, kInitialized, nullptr,
     &LspServer::did_change_configuration},
    {"textDocument/hover", kParams, kInitialized, &LspServer::hover, nullptr},
    {"textDocument/definition", kParams, kInitialized, &LspServer::definition,
     nullptr},
    {"textDocument/documentHighlight", kParams, kInitialized,
     &LspServer::highlight, nullptr},
    {"textDocument/foldingRange", kParams, kInitialized, &LspServer::folding,
     nullptr},
    {"textDocument/inlayHint", kParams, kInitialized, &LspServer::inlay,
     nullptr},
    {"textDocument/codeAction", kParams, kInitialized, &LspServer::code_actions,
     nullptr},
    {"workspace/executeCommand", kParams, kInitialized, &LspServer::execute,
     nullptr},
};

// The commands of workspace/executeCommand, offered in this order.
const LspServer::Command LspServer::kCommands[] = {
    {"qondel.selectBuild", &LspServer::select_build},
    {"qondel.listBuilds", &LspServer::list_builds},
};

const LspServer::Method* LspServer::method_named(const std::string& name) {
  // A linear search of the table, compared byte for byte: method names are case-sensitive.
  for (const Method& m : kMethods)
    if (name == m.name) return &m;
  return nullptr;
}

int LspServer::handle(const std::string& body) {
  // Parsing without exceptions: a body that is no JSON gives a discarded value instead of
  // throwing.
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    fail(nullptr, RPC_PARSE_ERROR, "the message is not JSON");
    return -1;
  }
  const json* id = member(message, "id");
  // Only a string or an integer is an id the server answers to; a null id counts as none, and any
  // other type makes the message invalid.
  const bool id_ok = id != nullptr && (id->is_string() || id->is_number_integer());
  const std::string* name = string_at(message, "method");
  const std::string* version = string_at(message, "jsonrpc");
  // An error answer carries the id only when it is usable; otherwise it goes with null, as for an
  // unreadable message.
  if (!message.is_object() || version == nullptr || *version != "2.0" ||
      (id != nullptr && !id_ok && !id->is_null())) {
    fail(id_ok ? *id : json(nullptr), RPC_INVALID_REQUEST,
         "not a JSON-RPC 2.0 request or notification");
    return -1;
  }
  // A message with a usable id and a result or error is a client's response, dropped without an
  // answer; anything else without a method is invalid.
  if (name == nullptr) {
    // A response to a request of the server's, which sends none it waits
    // for; or no message at all.
    if (id_ok && (member(message, "result") != nullptr ||
                  member(message, "error") != nullptr))
      return -1;
    fail(id_ok ? *id : json(nullptr), RPC_INVALID_REQUEST, "no method");
    return -1;
  }
  // A request names a request of the table, a notification a notification.
  const Method* named = method_named(*name);
  // A table entry is used only when its kind matches the message: an "exit" sent with an id is
  // refused as a notification sent as a request, and a "shutdown" without one is dropped silently.
  const Method* m =
      named != nullptr && (named->request != nullptr) == id_ok ? named : nullptr;
  // Clients send null, or nothing, for a method without params.
  const json* params_at = member(message, "params");
  // Missing params always count as none; null params count as none only for an entry marked
  // kNoParams, so a null params on a method that reads them fails the object-or-array test below.
  const bool none = params_at == nullptr ||
                    (params_at->is_null() && named != nullptr && !named->params);
  // Handlers given no params see an empty object, so their member lookups find nothing instead of
  // failing.
  const json params = none ? json::object() : *params_at;
  if (!params.is_object() && !params.is_array()) {
    if (id_ok) fail(*id, RPC_INVALID_REQUEST, "params is neither object nor array");
    return -1;
  }
  if (m == nullptr) {
    if (id_ok)
      fail(*id, RPC_METHOD_NOT_FOUND,
           named != nullptr ? *name + " is a notification, not a request"
                            : "no method " + *name);
    return -1;
  }
  // This test comes after the method lookup, so an unknown request before initialize is still
  // answered "no method"; notifications that come too early or too late are dropped without a
  // word.
  if (!m->any_time && (!initialized_ || shut_down_)) {
    if (!id_ok) return -1;
    if (!initialized_) {
      fail(*id, RPC_SERVER_NOT_INITIALIZED, "initialize first");
    } else {
      fail(*id, RPC_INVALID_REQUEST, "the server is shutting down");
    }
    return -1;
  }
  if (m->notification != nullptr) {
    (this->*m->notification)(params);
    // The status exit sets ends the serving loop in check_lsp_main once it is 0 or more; any other
    // notification leaves the status as it stands.
    return exit_status_;
  }
  Error error;
  // A request reports failure through `error`, or by returning a discarded value when its params
  // lack what it needs; a null result is an ordinary answer.
  const json result = (this->*m->request)(params, &error);
  if (error.code != 0) {
    fail(*id, error.code, error.message);
  } else if (result.is_discarded()) {
    fail(*id, RPC_INVALID_PARAMS, "the params of " + *name + " are not usable");
  } else {
    respond(*id, result);
  }
  // A request never ends serving.
  return -1;
}

LspServer::json LspServer::shutdown(const json&, Error*) {
  // After this every kInitialized method is refused as shutting down; only exit and initialize are
  // still taken.
  shut_down_ = true;
  return nullptr;
}

// The process ends with 0 after "shutdown", and with 1 without.
void LspServer::exit(const json&) { exit_status_ = shut_down_ ? 0 : 1; }

void LspServer::ignore(const json&) {}

// Opening a URI already open replaces its text; analyse publishes its diagnostics either way.
void LspServer::did_open(const json& params) {
  const json* item = member(params, "textDocument");
  const std::string* u = item != nullptr ? string_at(*item, "uri") : nullptr;
  const std::string* text = item != nullptr ? string_at(*item, "text") : nullptr;
  if (u == nullptr || text == nullptr) return;
  Document& doc = documents_[*u];
  doc.text = *text;
  analyse(*u, &doc);
}

void LspServer::did_change(const json& params) {
  std::string uri;
  Document* doc = document(params, &uri);
  const json* changes = member(params, "contentChanges");
  if (doc == nullptr || changes == nullptr || !changes->is_array()) return;
  // Full sync: the last change holds the whole text.
  bool changed = false;
  // A change with a range is skipped, as the server asked for full sync; among whole-text changes
  // the last one wins.
  for (const json& change : *changes) {
    const std::string* text = string_at(change, "text");
    if (text != nullptr && member(change, "range") == nullptr) {
      doc->text = *text;
      changed = true;
    }
  }
  // A notification with no whole-text change leaves the analysis and the published diagnostics as
  // they were.
  if (changed) analyse(uri, doc);
}

void LspServer::did_close(const json& params) {
  std::string uri;
  if (document(params, &uri) == nullptr) return;
  // The empty diagnostics clear what the client shows for the closed document; an unknown URI
  // sends nothing.
  documents_.erase(uri);
  notify("textDocument/publishDiagnostics",
         json{{"uri", uri}, {"diagnostics", json::array()}});
}

void LspServer::did_change_configuration(const json& params) {
  const json* settings = member(params, "settings");
  // configure is handed the whole settings, as it looks up the "qondel" member itself; settings
  // without it leave the builds and documents as they are.
  if (settings == nullptr || member(*settings, "qondel") == nullptr) return;
  configure(*settings);
  analyse_all();
}

LspServer::json LspServer::initialize(const json& params, Error* error) {
  // A second initialize is refused and leaves the settings and encoding as they are.
  if (initialized_) {
    *error = Error{RPC_INVALID_REQUEST, "initialize came twice"};
    return nullptr;
  }
  initialized_ = true;
  const json* caps = member(params, "capabilities");
  const json* general = caps != nullptr ? member(*caps, "general") : nullptr;
  const json* encodings =
      general != nullptr ? member(*general, "positionEncodings") : nullptr;
  if (encodings != nullptr && encodings->is_array()) {
    // The client's first choice that the server counts in.
    for (const json& e : *encodings) {
      // The first encoding in the client's list that the server supports wins: "utf-16" first
      // keeps encoding_ as it stands, and unknown names are passed over.
      if (e == "utf-16") break;
      if (e == "utf-8") { encoding_ = LSP_UTF8; break; }
      if (e == "utf-32") { encoding_ = LSP_UTF32; break; }
    }
  }
  const json* text_caps = caps != nullptr ? member(*caps, "textDocument") : nullptr;
  const json* inactive =
      text_caps != nullptr ? member(*text_caps, "inactiveRegionsCapabilities")
                           : nullptr;
  // Decides where publish sends the dropped regions: a textDocument/inactiveRegions notification,
  // or hint diagnostics.
  inactive_regions_ = inactive != nullptr && true_at(*inactive, "inactiveRegions");
  // rootUri is preferred to rootPath; a rootUri that is no file URI leaves the root empty.
  if (const std::string* root = string_at(params, "rootUri")) {
    root_ = uri_path(*root);
  } else if (const std::string* path = string_at(params, "rootPath")) {
    root_ = *path;
  }
  const json* options = member(params, "initializationOptions");
  // root_ is set before configure, so a relative builds path resolves against it; choose_builds
  // runs again to cover a client that sends no options.
  if (options != nullptr) configure(*options);
  choose_builds();
  json commands = json::array();
  for (const Command& c : kCommands) commands.push_back(c.name);
  // The answer reports the encoding chosen above, which every position the server sends uses.
  return json{
      {"capabilities",
       {{"positionEncoding", lsp_encoding_name(encoding_)},
        {"textDocumentSync", {{"openClose", true}, {"change", kFullSync}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"documentHighlightProvider", true},
        {"foldingRangeProvider", true},
        {"inlayHintProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"executeCommandProvider", {{"commands", commands}}}}},
      {"serverInfo", {{"name", "qondel-check"}, {"version", version_}}}};
}

// ---------------------------------------------------------------------------
// The builds.

void LspServer::configure(const json& options) {
  const json* q = member(options, "qondel");
  if (q == nullptr || !q->is_object()) return;
  // A string is a SPEC and clears the number; an integer picks a build of the builds file; null
  // clears both; any other type leaves them as they are.
  if (const json* build = member(*q, "build")) {
    if (build->is_string()) {
      settings_.build = build->get<std::string>();
      settings_.build_number = 0;
    } else if (build->is_number_integer()) {
      settings_.build.clear();
      settings_.build_number = build->get<long>();
    } else if (build->is_null()) {
      settings_.build.clear();
      settings_.build_number = 0;
    }
  }
  if (const json* builds = member(*q, "builds")) {
    // A builds value that is no string clears the builds file name, so no builds file is read.
    settings_.builds = builds->is_string() ? builds->get<std::string>() : "";
  }
  if (const json* grey = member(*q, "greyInactive")) {
    // greyInactive is taken only as a boolean; any other value keeps the setting as it was.
    if (grey->is_boolean()) settings_.grey = grey->get<bool>();
  }
  choose_builds();
}

void LspServer::choose_builds() {
  listed_.clear();
  if (!settings_.builds.empty()) {
    std::string path = settings_.builds;
    // Absolute means a leading '/' or a colon as the second byte (a drive letter); anything else
    // is joined to root_ with '/'.
    const bool absolute = path[0] == '/' || (path.size() > 1 && path[1] == ':');
    if (!absolute && !root_.empty()) path = root_ + "/" + path;
    std::string text;
    std::string why;
    unsigned long line = 0;
    const char* error = nullptr;
    std::string bad;
    // A builds file that cannot be read or parsed leaves listed_ empty and is shown as an error
    // message (type 1) naming the file, or its line and the bad text.
    if (read_file(path, &text, &why) != 0) {
      show(1, "cannot read " +
                  check_quote(path.data(), path.size(), path.size()) + ": " +
                  why);
    } else if (check_builds_parse(text, &listed_, &line, &error, &bad) != 0) {
      listed_.clear();
      show(1, settings_.builds + ":" + std::to_string(line) + ": " +
                  check_quote(bad.data(), bad.size()) + ": " + error);
    }
  }
  chosen_ = check_build();
  chosen_number_ = 0;
  // A number from 1 to the count of listed builds picks listed_[n - 1]; with three listed, 2 picks
  // listed_[1].
  if (settings_.build_number > 0 &&
      static_cast<size_t>(settings_.build_number) <= listed_.size()) {
    chosen_number_ = settings_.build_number;
    chosen_ = listed_[static_cast<size_t>(chosen_number_ - 1)];
  } else if (settings_.build_number != 0) {
    show(1, "there is no build " + std::to_string(settings_.build_number) +
                " in the builds file");
  } else if (!settings_.build.empty()) {
    const char* error = nullptr;
    std::string bad;
    check_build build;
    if (check_build_parse(settings_.build.data(), settings_.build.size(), &build,
                          &error, &bad) != 0) {
      show(1, "build " + check_quote(bad.data(), bad.size()) + ": " + error);
    } else {
      chosen_ = build;
      // A SPEC equal to a listed build's SPEC takes the number of the first such build, so it is
      // not checked a second time.
      for (size_t i = 0; i < listed_.size() && chosen_number_ == 0; ++i)
        if (listed_[i].spec == chosen_.spec) chosen_number_ = static_cast<long>(i + 1);
    }
  }
  // With neither a number nor a SPEC the chosen build is the empty one, named "no names defined".
  chosen_name_ = chosen_number_ == 0 && chosen_.spec.empty()
                     ? "no names defined"
                     : build_name(chosen_number_, chosen_);
  // Diagnostics come from every build of the file, and from the chosen
  // build when it is none of them.
  checked_ = listed_;
  // With three builds listed and build 2 chosen, three builds are checked; with an unlisted SPEC
  // chosen, four are.
  if (chosen_number_ == 0) checked_.push_back(chosen_);
}

// ---------------------------------------------------------------------------
// Documents.

void LspServer::analyse(const std::string& uri, Document* doc) {
  // The map is rebuilt with the current encoding, and the view is always the chosen build's,
  // whatever builds are checked.
  doc->map.reset(new TextMap(doc->text, encoding_));
  doc->view = lsp_view_build(doc->text, chosen_);
  doc->name = uri_path(uri);
  if (doc->name.empty()) doc->name = uri;
  // doc->name is set before lsp_check and is kept in the document as long as the findings it
  // returns, which lsp_check requires of the file name.
  doc->checked = lsp_check(doc->text, checked_, doc->name.c_str());
  publish(uri, *doc);
}

void LspServer::analyse_all() {
  // Each open document is analysed and published again.
  for (auto& entry : documents_) analyse(entry.first, &entry.second);
}

size_t LspServer::piece_start(const Document& doc, size_t piece) const {
  // A piece's line and column are qondel's, turned into a byte offset of the text by the map.
  const lsp_piece& p = doc.view.pieces[piece];
  return doc.map->qondel_offset(p.line, p.column);
}

size_t LspServer::piece_end(const Document& doc, size_t piece) const {
  const lsp_piece& p = doc.view.pieces[piece];
  // A piece that ends its line reaches the line's end; any other is cut at the line's end should
  // its size run past it.
  if (p.ends_line) return doc.map->qondel_line_end(p.line);
  return std::min(doc.map->qondel_offset(p.line, p.column + p.size),
                  doc.map->qondel_line_end(p.line));
}

LspServer::json LspServer::range(const Document& doc, size_t from,
                                 size_t to) const {
  const lsp_position a = doc.map->position(from);
  const lsp_position b = doc.map->position(to);
  return json{{"start", {{"line", a.line}, {"character", a.character}}},
              {"end", {{"line", b.line}, {"character", b.character}}}};
}

// With `keyword` the range covers only the directive's keyword bytes, as highlights and
// definitions show them.
LspServer::json LspServer::piece_range(const Document& doc, size_t piece,
                                       bool keyword) const {
  const lsp_piece& p = doc.view.pieces[piece];
  const size_t from = piece_start(doc, piece);
  const size_t to =
      keyword ? doc.map->qondel_offset(p.line, p.column + p.keyword_size)
              : piece_end(doc, piece);
  return range(doc, from, to);
}

LspServer::json LspServer::finding_range(const Document& doc, unsigned long line,
                                         unsigned long column,
                                         unsigned long length) const {
  if (line == 0) return range(doc, 0, doc.map->line_end(0));
  const size_t from = doc.map->qondel_offset(line, column);
  const size_t end = doc.map->qondel_line_end(line);
  size_t to = from;
  if (length > 0) {
    to = std::min(doc.map->qondel_offset(line, column + length), end);
  } else {
    // A point: the word there, bytes up to a blank, a control byte or the
    // line's end; at least one character.
    while (to < end && static_cast<unsigned char>(doc.text[to]) > 0x20) ++to;
    if (to == from && to < end) ++to;
  }
  return range(doc, from, to);
}

LspServer::json LspServer::diagnostic_of(const Document& doc,
                                         const std::string& uri,
                                         const check_finding& f) const {
  std::string message = check_message(f);
  // An editor shows no command line: with one build, the findings about it
  // name the build.  (The findings of one build among several name it
  // already.)
  std::string builds = f.build;
  // A build whose SPEC is empty is not named.
  if (checked_.size() == 1 && f.line == 0 && !checked_[0].spec.empty())
    builds = build_name(0, checked_[0]);
  if (!builds.empty()) message += " (" + builds + ")";
  // Every finding goes out as a warning, coded by its check id's name.
  json d = {{"range", finding_range(doc, f.line, f.column, f.length)},
            {"severity", kWarning},
            {"code", check_id_name(f.id)},
            {"source", "qondel-check"},
            {"message", message}};
  if (!f.notes.empty()) {
    json related = json::array();
    // Each note is placed as a point at its own line and column, with the words check_note_text
    // gives it.
    for (size_t i = 0; i < f.notes.size(); ++i)
      related.push_back(
          {{"location",
            {{"uri", uri},
             {"range", finding_range(doc, f.notes[i].line, f.notes[i].column, 0)}}},
           {"message", check_note_text(f, i)}});
    d["relatedInformation"] = related;
  }
  return d;
}

void LspServer::publish(const std::string& uri, const Document& doc) {
  json diagnostics = json::array();
  for (const check_finding& f : doc.checked.findings)
    diagnostics.push_back(diagnostic_of(doc, uri, f));
  // The regions the chosen build drops, a run of pieces each.
  json regions = json::array();
  // Neighbouring grey pieces make one region: with pieces 3, 4 and 5 grey, it runs from the start
  // of 3 to the end of 5.
  if (settings_.grey) {
    const std::vector<lsp_piece>& pieces = doc.view.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].grey) continue;
      size_t last = i;
      while (last + 1 < pieces.size() && pieces[last + 1].grey) ++last;
      regions.push_back(range(doc, piece_start(doc, i), piece_end(doc, last)));
      i = last;
    }
  }
  // Without the client's inactive-regions support, each region becomes a hint diagnostic tagged
  // unnecessary, naming the chosen build.
  if (!inactive_regions_) {
    for (const json& r : regions)
      diagnostics.push_back({{"range", r},
                             {"severity", kHint},
                             {"tags", {kUnnecessary}},
                             {"source", "qondel-check"},
                             {"message", "dropped (" + chosen_name_ + ")"}});
  }
  notify("textDocument/publishDiagnostics",
         json{{"uri", uri}, {"diagnostics", diagnostics}});
  // Sent even with no regions, so the client clears those of an earlier analysis.
  if (inactive_regions_)
    notify("textDocument/inactiveRegions",
           json{{"textDocument", {{"uri", uri}}}, {"regions", regions}});
}

// `*uri` is set only when the document is open.
LspServer::Document* LspServer::document(const json& params, std::string* uri) {
  const json* item = member(params, "textDocument");
  const std::string* u = item != nullptr ? string_at(*item, "uri") : nullptr;
  if (u == nullptr) return nullptr;
  auto it = documents_.find(*u);
  if (it == documents_.end()) return nullptr;
  *uri = *u;
  return &it->second;
}

size_t LspServer::piece_at(const Document& doc, const json& params) {
  const json* position = member(params, "position");
  const json* line = position != nullptr ? member(*position, "line") : nullptr;
  const json* character =
      position != nullptr ? member(*position, "character") : nullptr;
  // A position whose line or character is missing, negative or no integer stands in no piece.
  if (line == nullptr || character == nullptr || !line->is_number_unsigned() ||
      !character->is_number_unsigned())
    return SIZE_MAX;
  const size_t offset = doc.map->offset(
      lsp_position{line->get<size_t>(), character->get<size_t>()});
  size_t first, last;
  doc.view.pieces_of(doc.map->qondel_line_at(offset), &first, &last);
  // A line with no pieces stands in none either.
  if (first == last) return SIZE_MAX;
  // The piece of a long line the position stands in.
  size_t piece = first;
  while (piece + 1 < last && piece_start(doc, piece + 1) <= offset) ++piece;
  return piece;
}

// ---------------------------------------------------------------------------
// Requests on a document.

LspServer::json LspServer::hover(const json& params, Error*) {
  std::string uri;
  Document* doc = document(params, &uri);
  if (doc == nullptr) return nullptr;
  // An open document without a position is a params error; an unknown document is an ordinary null
  // answer.
  if (member(params, "position") == nullptr) return json::value_t::discarded;
  const size_t piece = piece_at(*doc, params);
  if (piece == SIZE_MAX) return nullptr;
  const lsp_piece& p = doc->view.pieces[piece];
  std::string text = "Line " + std::to_string(p.line) + " (" + chosen_name_ +
                     "): " + lsp_explain(doc->view, piece);
  return json{{"contents", {{"kind", "plaintext"}, {"value", text}}},
              {"range", piece_range(*doc, piece, false)}};
}

LspServer::json LspServer::definition(const json& params, Error*) {
  return matching(params, false);
}

LspServer::json LspServer::highlight(const json& params, Error*) {
  return matching(params, true);
}

LspServer::json LspServer::matching(const json& params, bool highlight) {
  std::string uri;
  Document* doc = document(params, &uri);
  if (doc == nullptr) return nullptr;
  const size_t piece = piece_at(*doc, params);
  // A piece in no block gives an empty list to highlight and null to definition.
  if (piece == SIZE_MAX || doc->view.pieces[piece].block < 0)
    return highlight ? json::array() : json(nullptr);
  const lsp_block& b =
      doc->view.blocks[static_cast<size_t>(doc->view.pieces[piece].block)];
  // The block's directives in order: its opening, each else, and its end when the block is closed.
  std::vector<size_t> all = {b.open};
  all.insert(all.end(), b.els.begin(), b.els.end());
  if (b.end != SIZE_MAX) all.push_back(b.end);
  json result = json::array();
  if (highlight) {
    for (size_t d : all)
      result.push_back({{"range", piece_range(*doc, d, true)}, {"kind", 1}});
    return result;
  }
  // The block's other directives, the next one first.
  const size_t at = static_cast<size_t>(
      std::find(all.begin(), all.end(), piece) - all.begin());
  // The others, starting after the current one and wrapping round: for [open, else, end] asked at
  // the else, end then open.
  for (size_t k = 1; k < all.size(); ++k)
    result.push_back({{"uri", uri},
                      {"range", piece_range(*doc, all[(at + k) % all.size()], true)}});
  return result;
}

LspServer::json LspServer::folding(const json& params, Error*) {
  std::string uri;
  Document* doc = document(params, &uri);
  if (doc == nullptr) return nullptr;
  json result = json::array();
  for (const lsp_block& b : doc->view.blocks) {
    // The fold starts on the protocol line of the block's opening directive.
    const size_t start = doc->map->position(piece_start(*doc, b.open)).line;
    // A block left open folds to the last line that holds text.
    size_t end = doc->map->lines() - 1;
    if (end > 0 && !doc->text.empty() &&
        (doc->text.back() == '\n' || doc->text.back() == '\r'))
      --end;
    if (b.end != SIZE_MAX) {
      end = doc->map->position(piece_start(*doc, b.end)).line;
      // The endif stays in sight.
      if (end > 0) --end;
    }
    // A block that opens and closes on adjacent lines gives no fold.
    if (end > start)
      result.push_back({{"startLine", start}, {"endLine", end}, {"kind", "region"}});
  }
  return result;
}

LspServer::json LspServer::inlay(const json& params, Error*) {
  std::string uri;
  Document* doc = document(params, &uri);
  if (doc == nullptr) return nullptr;
  size_t first = 0;
  size_t last = SIZE_MAX;
  if (const json* r = member(params, "range")) {
    const json* start = member(*r, "start");
    const json* end = member(*r, "end");
    const json* a = start != nullptr ? member(*start, "line") : nullptr;
    const json* b = end != nullptr ? member(*end, "line") : nullptr;
    // A missing range, or a line that is no unsigned number, leaves that bound open.
    if (a != nullptr && a->is_number_unsigned()) first = a->get<size_t>();
    if (b != nullptr && b->is_number_unsigned()) last = b->get<size_t>();
  }
  json result = json::array();
  const std::vector<lsp_piece>& pieces = doc->view.pieces;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const lsp_piece& p = pieces[i];
    if (p.block < 0) continue;
    const lsp_block& b = doc->view.blocks[static_cast<size_t>(p.block)];
    // Hints go only on a block's else and endif pieces, at their end, with the opening directive's
    // text cut to kHintMax bytes.
    if (i == b.open || (p.keyword != COND_KW_ELSE && p.keyword != COND_KW_ENDIF))
      continue;
    const lsp_position at = doc->map->position(piece_end(*doc, i));
    // The hint's line must lie within the lines asked about.
    if (at.line < first || at.line > last) continue;
    result.push_back({{"position", {{"line", at.line}, {"character", at.character}}},
                      {"label", cut(pieces[b.open].text, kHintMax)},
                      {"paddingLeft", true}});
  }
  return result;
}

LspServer::json LspServer::code_actions(const json& params, Error*) {
  std::string uri;
  Document* doc = document(params, &uri);
  if (doc == nullptr) return nullptr;
  const json* r = member(params, "range");
  const json* start = r != nullptr ? member(*r, "start") : nullptr;
  const json* end = r != nullptr ? member(*r, "end") : nullptr;
  const json* a = start != nullptr ? member(*start, "line") : nullptr;
  const json* b = end != nullptr ? member(*end, "line") : nullptr;
  // Without a range of unsigned lines the params are unusable.
  if (a == nullptr || b == nullptr || !a->is_number_unsigned() ||
      !b->is_number_unsigned())
    return json::value_t::discarded;
  const size_t first = a->get<size_t>();
  const size_t last = b->get<size_t>();
  // One quick fix for each line that --fix rewrites among the lines asked
  // about: the line's merged fix, with every finding it mends.
  std::map<unsigned long, json> by_line;
  std::vector<unsigned long> order;
  for (const check_finding& f : doc->checked.findings) {
    if (f.fix.line == 0) continue;
    // Findings whose fixes mend the same line share that line's merged fix, so they join one
    // action below.
    const check_fix* fix = lsp_fix_of(doc->checked, f.fix.line);
    if (fix == nullptr) continue;
    const json diagnostic = diagnostic_of(*doc, uri, f);
    const size_t at = diagnostic["range"]["start"]["line"].get<size_t>();
    const size_t to = diagnostic["range"]["end"]["line"].get<size_t>();
    // A finding is taken when its diagnostic's lines overlap the lines asked about.
    if (to < first || at > last) continue;
    auto found = by_line.find(fix->line);
    if (found != by_line.end()) {
      found->second["diagnostics"].push_back(diagnostic);
      continue;
    }
    // As --fix does, a line whose bytes are not where the fix says (a CR
    // inside it) is left as it is.
    const size_t line_start = doc->map->qondel_line_start(fix->line);
    // Only the first finding of a line builds its action, so a line left as it is gets no action
    // for any of its findings.
    if (!check_fix_fits(doc->text, line_start, fix->edits)) continue;
    json edits = json::array();
    for (const check_edit& e : fix->edits) {
      const size_t from = line_start + e.start;
      // Each edit's start is a byte offset into its line, turned into a protocol range from
      // line_start.
      edits.push_back({{"range", range(*doc, from, from + e.from.size())},
                       {"newText", e.to}});
    }
    const std::string fixed = check_fix_applied(*fix);
    json action = {
        {"title", "Write " + check_quote(fixed.data(), fixed.size(), kTitleMax)},
        {"kind", "quickfix"},
        {"diagnostics", json::array({diagnostic})},
        {"edit", {{"changes", {{uri, edits}}}}}};
    by_line[fix->line] = action;
    order.push_back(fix->line);
  }
  json result = json::array();
  for (unsigned long line : order) result.push_back(by_line[line]);
  // A lone action is marked preferred, so a client may apply it at once.
  if (result.size() == 1) result[0]["isPreferred"] = true;
  return result;
}

LspServer::json LspServer::execute(const json& params, Error* error) {
  const std::string* command = string_at(params, "command");
  const json* args = member(params, "arguments");
  // Only the first argument reaches the command; a command gets null when none is given.
  const json* arg = args != nullptr && args->is_array() && !args->empty()
                        ? &(*args)[0]
                        : nullptr;
  for (const Command& c : kCommands)
    if (command != nullptr && *command == c.name)
      return (this->*c.run)(arg, error);
  *error = Error{RPC_INVALID_PARAMS,
                 "no command " + (command ? *command : "named")};
  return nullptr;
}

LspServer::json LspServer::list_builds(const json*, Error*) {
  json builds = json::array();
  for (const check_build& b : listed_) builds.push_back(b.spec);
  // current is 0 when the chosen build is none of the file's.
  return json{{"builds", builds}, {"current", chosen_number_}};
}

LspServer::json LspServer::select_build(const json* arg, Error* error) {
  // No argument: the next build of the file; a number: that build of the
  // file; a text: that SPEC.
  if (arg == nullptr) {
    if (listed_.empty()) {
      *error = Error{RPC_INVALID_PARAMS, "no builds file lists builds"};
      return nullptr;
    }
    // The next build wraps round: with three listed, 0 gives 1, 2 gives 3 and 3 gives 1.
    settings_.build_number =
        chosen_number_ % static_cast<long>(listed_.size()) + 1;
  } else if (arg->is_number_integer()) {
    const long n = arg->get<long>();
    if (n < 1 || static_cast<size_t>(n) > listed_.size()) {
      *error = Error{RPC_INVALID_PARAMS,
                     "there is no build " + std::to_string(n) + " in the builds file"};
      return nullptr;
    }
    settings_.build_number = n;
  } else if (arg->is_string()) {
    const std::string spec = arg->get<std::string>();
    check_build build;
    const char* why = nullptr;
    std::string bad;
    // The SPEC is parsed here only to refuse a bad one before the settings change; choose_builds
    // parses it again.
    if (check_build_parse(spec.data(), spec.size(), &build, &why, &bad) != 0) {
      *error = Error{RPC_INVALID_PARAMS,
                     "build " + check_quote(bad.data(), bad.size()) + ": " + why};
      return nullptr;
    }
    settings_.build = spec;
    settings_.build_number = 0;
  } else {
    *error = Error{RPC_INVALID_PARAMS, "a build is a number or a SPEC"};
    return nullptr;
  }
  // The choice stays in the settings until the client's configuration replaces it, and every open
  // document is analysed for it.
  choose_builds();
  analyse_all();
  return json{{"build", chosen_number_}, {"name", chosen_name_}};
}
