// `qondel-check --lsp`: the language server's entry.
#ifndef QONDEL_CHECK_LSP_LSP_H_
#define QONDEL_CHECK_LSP_LSP_H_

/// Serves the Language Server Protocol on standard input and output until
/// "exit" or the end of the input.  Returns the exit status: 0 after
/// "shutdown" then "exit", 1 otherwise; 2 when the server was not built.
int check_lsp_main(const char* version);

#endif  // QONDEL_CHECK_LSP_LSP_H_
