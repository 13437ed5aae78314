-- Neovim's own client against qondel-check --lsp, through the shipped
-- configuration (editors/neovim): run by tests/lsp_neovim.py, which sets
-- QONDEL_CHECK, QONDEL_EDITORS and QONDEL_DIR (a folder holding a copy of
-- the example template and its builds file).
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
  io.stderr:write((ok and 'ok: ' or 'FAIL: ') .. what .. '\n')
end
local function finish()
  if #failures == 0 then
    io.stderr:write('neovim: all checks passed\n')
    vim.cmd('qall!')
  else
    vim.cmd('cquit 1')
  end
end

local dir = os.getenv('QONDEL_DIR')
vim.opt.runtimepath:append(os.getenv('QONDEL_EDITORS') .. '/neovim')
local qondel = require('qondel')
qondel.setup({ cmd = { os.getenv('QONDEL_CHECK'), '--lsp' },
               builds = 'makefile.builds', build = 1 })
vim.cmd('edit ' .. dir .. '/makefile.tpl')
local buf = vim.api.nvim_get_current_buf()
check(vim.bo.filetype == 'qondel', 'the template has the filetype qondel')

local function client()
  return vim.lsp.get_active_clients()[1]
end
check(vim.wait(10000, function() return client() ~= nil and client().initialized end),
      'the server starts and is initialized')

-- Build 1 defines DEBUG: the PROFILE and the plain branch are dropped.
local line_of = {}
for i, text in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
  line_of[text] = line_of[text] or (i - 1)
end
local function greyed(line)
  for _, r in ipairs(qondel.regions[buf] or {}) do
    if r.start.line <= line and line <= r['end'].line then return true end
  end
  return false
end
check(vim.wait(10000, function() return qondel.regions[buf] ~= nil end),
      'inactive regions arrive')
check(greyed(line_of['CFLAGS = -O2 -pg']) and not greyed(line_of['CFLAGS = -g -O0 -DDEBUG']),
      'build 1 greys the PROFILE branch, not the DEBUG one')
local marks = vim.api.nvim_buf_get_extmarks(buf, vim.api.nvim_create_namespace('qondel-inactive'),
                                            0, -1, {})
check(#marks > 0, 'the greyed lines are highlighted')

-- A slip typed at the end: diagnostics come.
local n = vim.api.nvim_buf_line_count(buf)
vim.api.nvim_buf_set_lines(buf, n, n, false, { '!ifdef TRACE', 'T = 1', '!ENDIF' })
local function codes()
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.code then found[d.code] = d end
  end
  return found
end
check(vim.wait(10000, function() return codes()['keyword-case'] ~= nil end),
      'a change draws the keyword-case diagnostic')
local d = codes()['keyword-case']
check(d ~= nil and d.lnum == n + 2 and d.source == 'qondel-check',
      'on the line typed, from qondel-check')

-- Quick fixes, where the server offers them.
local actions = client().request_sync('textDocument/codeAction', {
  textDocument = { uri = vim.uri_from_bufnr(buf) },
  range = { start = { line = n + 2, character = 0 }, ['end'] = { line = n + 2, character = 0 } },
  context = { diagnostics = {} },
}, 5000, buf)
check(actions ~= nil and actions.err == nil, 'codeAction answers')
local fixes = actions and actions.result or {}
if #fixes > 0 then
  local fix = fixes[1]
  check(fix.kind == 'quickfix', 'the action is a quick fix')
  vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16')
  check(vim.api.nvim_buf_get_lines(buf, n + 2, n + 3, false)[1] == '!endif',
        'the fix makes the line !endif')
  check(vim.wait(10000, function() return codes()['keyword-case'] == nil end),
        'the fixed finding is gone')
else
  io.stderr:write('note: the server offers no quick fix here\n')
end

-- Hover says what build 1 does with a dropped line, and why.
local function hover_on(text)
  local hover = client().request_sync('textDocument/hover', {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    position = { line = line_of[text], character = 0 },
  }, 5000, buf)
  return hover and hover.result and hover.result.contents.value or ''
end
local value = hover_on('CFLAGS = -O2 -pg')
check(value:find('dropped', 1, true) ~= nil and value:find('PROFILE', 1, true) ~= nil,
      'hover: ' .. value:gsub('\n', ' | '))
-- The else branch: not chosen, and the condition says why.
value = hover_on('CFLAGS = -O2 -DNDEBUG')
check(value:find("is not chosen because 'DEBUG' is defined", 1, true) ~= nil,
      'hover on the else branch: ' .. value:gsub('\n', ' | '))

-- Another build through the shipped command: build 3 defines nothing.
qondel.regions[buf] = nil
vim.cmd('QondelBuild 3')
check(vim.wait(10000, function() return qondel.regions[buf] ~= nil end),
      'selecting a build sends the regions again')
check(greyed(line_of['CFLAGS = -g -O0 -DDEBUG']) and not greyed(line_of['CFLAGS = -O2 -DNDEBUG']),
      'build 3 greys the DEBUG branch, not the plain one')
value = hover_on('CFLAGS = -O2 -DNDEBUG')
check(value:find("is chosen because 'DEBUG' is not defined", 1, true) ~= nil,
      'hover on the else branch in build 3: ' .. value:gsub('\n', ' | '))

client().stop()
finish()
