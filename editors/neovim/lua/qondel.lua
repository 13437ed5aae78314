-- qondel-check's language server in Neovim's built-in client (0.7 or later).
--
-- Put editors/neovim on 'runtimepath' (or copy lua/qondel.lua into your
-- configuration's lua/ folder) and call, in init.lua:
--
--   require('qondel').setup({
--     cmd = { 'qondel-check', '--lsp' },  -- the default
--     builds = 'makefile.builds',         -- a builds file, from the root
--     build = 1,                          -- its Nth build, or a SPEC
--   })
--
-- qondel-check must be on PATH, or named in cmd.  :help qondel tells more
-- (doc/qondel.txt; run :helptags on that folder once).
--
-- Templates (makefile.tpl, *.mak.tpl, *.mk.tpl, *.mak.in and the like; the
-- option patterns takes others) get the filetype "qondel" and the server:
-- findings as diagnostics, the lines the chosen build drops greyed
-- (highlight group QondelInactive), hover (K), matching directives
-- (gd with vim.lsp.buf.definition) and folds.  :QondelBuild [N|SPEC]
-- chooses another build; without an argument it offers the builds file's.
local M = {}

M.config = {
  cmd = { 'qondel-check', '--lsp' },
  build = nil,
  builds = nil,
  grey = true,
  -- Names that say makefile: *.tpl is many template languages' file.
  patterns = { 'makefile.tpl', 'Makefile.tpl', 'GNUmakefile.tpl', '*.mak.tpl',
               '*.mk.tpl', '*.mak.in' },
}

local ns = vim.api.nvim_create_namespace('qondel-inactive')
local clients = {}  -- by root folder

-- The regions the chosen build drops, per buffer, as last received.
M.regions = {}

local function grey(_, result)
  local bufnr = vim.uri_to_bufnr(result.textDocument.uri)
  M.regions[bufnr] = result.regions
  if not vim.api.nvim_buf_is_loaded(bufnr) then return end
  vim.api.nvim_buf_clear_namespace(bufnr, ns, 0, -1)
  for _, r in ipairs(result.regions) do
    for line = r.start.line, r['end'].line do
      vim.api.nvim_buf_add_highlight(bufnr, ns, 'QondelInactive', line, 0, -1)
    end
  end
end

local function options()
  return { qondel = { build = M.config.build, builds = M.config.builds,
                      greyInactive = M.config.grey } }
end

--- Starts the server for the buffer's folder, or attaches the one running.
function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  local name = vim.api.nvim_buf_get_name(bufnr)
  local root = vim.fn.fnamemodify(name ~= '' and name or '.', ':p:h')
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    local capabilities = vim.lsp.protocol.make_client_capabilities()
    capabilities.textDocument.inactiveRegionsCapabilities = { inactiveRegions = M.config.grey }
    id = vim.lsp.start_client({
      name = 'qondel-check',
      cmd = M.config.cmd,
      root_dir = root,
      capabilities = capabilities,
      init_options = options(),
      handlers = { ['textDocument/inactiveRegions'] = grey },
    })
    clients[root] = id
  end
  if id ~= nil then vim.lsp.buf_attach_client(bufnr, id) end
  return id
end

local function select(client, build)
  client.request('workspace/executeCommand',
    { command = 'qondel.selectBuild', arguments = { build } },
    function(err, result)
      if err then
        vim.notify('qondel-check: ' .. err.message, vim.log.levels.ERROR)
      else
        vim.notify('qondel-check: ' .. result.name)
      end
    end)
end

--- Chooses the build: a number (the Nth of the builds file), a SPEC, or
--- nil to pick one of the builds file's.
function M.select_build(build)
  for _, client in pairs(vim.lsp.buf_get_clients(0)) do
    if client.name == 'qondel-check' then
      if build ~= nil then return select(client, build) end
      client.request('workspace/executeCommand', { command = 'qondel.listBuilds' },
        function(err, result)
          if err or #result.builds == 0 then
            vim.notify('qondel-check: no builds file lists builds', vim.log.levels.WARN)
            return
          end
          local items = {}
          for i, spec in ipairs(result.builds) do items[i] = i .. ': ' .. spec end
          vim.ui.select(items, { prompt = 'Build' }, function(_, i)
            if i then select(client, i) end
          end)
        end)
      return
    end
  end
end

function M.setup(config)
  M.config = vim.tbl_extend('force', M.config, config or {})
  vim.cmd('highlight default link QondelInactive Comment')
  local group = vim.api.nvim_create_augroup('qondel', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = M.config.patterns,
    callback = function() vim.bo.filetype = 'qondel' end,
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'qondel',
    callback = function(args) M.attach(args.buf) end,
  })
  vim.api.nvim_create_user_command('QondelBuild', function(args)
    local arg = args.args
    if arg == '' then
      M.select_build(nil)
    else
      M.select_build(tonumber(arg) or arg)
    end
  end, { nargs = '?' })
end

return M
