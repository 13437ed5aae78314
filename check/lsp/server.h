// qondel-check's language server: the protocol's methods over the checker
// and the filter's own reading of each open template.
#ifndef QONDEL_CHECK_LSP_SERVER_H_
#define QONDEL_CHECK_LSP_SERVER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/builds.h"
#include "check/lsp/findings_bridge.h"
#include "check/lsp/text_map.h"
#include "check/lsp/view.h"

/// JSON-RPC and protocol error codes the server answers with.
const int RPC_PARSE_ERROR = -32700;
const int RPC_INVALID_REQUEST = -32600;
const int RPC_METHOD_NOT_FOUND = -32601;
const int RPC_INVALID_PARAMS = -32602;
const int RPC_SERVER_NOT_INITIALIZED = -32002;

/// Where the server's messages go.
class lsp_transport {
 public:
  /// Writes one whole message body.
  virtual void send(const std::string& body) = 0;

 protected:
  ~lsp_transport() = default;
};

class LspServer {
 public:
  LspServer(lsp_transport* transport, const char* version)
      : transport_(transport), version_(version) {}

  /// Handles one message body.  Returns -1 to go on, or the exit status
  /// once "exit" came.
  int handle(const std::string& body);
  /// Answers a message whose header could not be read.
  void bad_header();

 private:
  struct Document {
    std::string text;
    std::unique_ptr<TextMap> map;
    lsp_view view;
    // The template's name, as the findings quote it: they point at it.
    std::string name;
    lsp_checked checked;
  };
  struct Settings {
    std::string build;    // a SPEC, or empty
    long build_number = 0;  // the Nth build of the builds file, or 0
    std::string builds;   // the builds file, or empty
    bool grey = true;     // send the regions a build drops
  };

  using json = nlohmann::json;
  void send(const json& message);
  void respond(const json& id, const json& result);
  void fail(const json& id, int code, const std::string& message);
  void notify(const char* method, const json& params);
  void show(int type, const std::string& message);

  /// What a request's handler found wrong, when it answers no result.
  struct Error {
    int code = 0;  ///< 0: none
    std::string message;
  };
  using Request = json (LspServer::*)(const json& params, Error* error);
  using Notification = void (LspServer::*)(const json& params);
  /// One method of the protocol the server takes.
  struct Method {
    const char* name;
    bool params;       ///< takes params; a method without takes null or none
    bool any_time;     ///< taken before initialize and after shutdown too
    Request request;   ///< answers it; null for a notification
    Notification notification;  ///< handles it; null for a request
  };
  static const Method kMethods[];
  static const Method* method_named(const std::string& name);

  json initialize(const json& params, Error* error);
  json shutdown(const json& params, Error* error);
  void exit(const json& params);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);
  void did_change_configuration(const json& params);
  void ignore(const json& params);
  void configure(const json& options);
  void choose_builds();
  void analyse(const std::string& uri, Document* doc);
  void publish(const std::string& uri, const Document& doc);
  void analyse_all();

  Document* document(const json& params, std::string* uri);
  // The piece at a request's position, or SIZE_MAX.
  size_t piece_at(const Document& doc, const json& params);
  json range(const Document& doc, size_t from, size_t to) const;
  json piece_range(const Document& doc, size_t piece, bool keyword) const;
  size_t piece_start(const Document& doc, size_t piece) const;
  size_t piece_end(const Document& doc, size_t piece) const;
  json finding_range(const Document& doc, unsigned long line,
                     unsigned long column, unsigned long length) const;
  json diagnostic_of(const Document& doc, const std::string& uri,
                     const check_finding& f) const;

  json hover(const json& params, Error* error);
  json definition(const json& params, Error* error);
  json highlight(const json& params, Error* error);
  json matching(const json& params, bool highlight);
  json folding(const json& params, Error* error);
  json inlay(const json& params, Error* error);
  json code_actions(const json& params, Error* error);
  json execute(const json& params, Error* error);
  /// One command of workspace/executeCommand: its name and what answers it,
  /// given the command's first argument or null.
  struct Command {
    const char* name;
    json (LspServer::*run)(const json* arg, Error* error);
  };
  static const Command kCommands[];
  json select_build(const json* arg, Error* error);
  json list_builds(const json* arg, Error* error);

  lsp_transport* transport_;
  const char* version_;
  bool initialized_ = false;
  bool shut_down_ = false;
  int exit_status_ = -1;             // once "exit" came: 0 or 1
  lsp_encoding encoding_ = LSP_UTF16;
  bool inactive_regions_ = false;  // the client takes textDocument/inactiveRegions
  std::string root_;                // the workspace's folder, or empty
  Settings settings_;
  std::vector<check_build> listed_;  // the builds file's builds
  check_build chosen_;               // the build greyed, hovered, ...
  std::string chosen_name_;
  long chosen_number_ = 0;           // its place in listed_, or 0
  std::vector<check_build> checked_;  // the builds diagnostics come from
  std::map<std::string, Document> documents_;
};

#endif  // QONDEL_CHECK_LSP_SERVER_H_
