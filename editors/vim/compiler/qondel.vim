" qondel-check's findings in the quickfix list: ':compiler qondel', then
" ':make' checks the current template (with the names in g:qondel_names,
" or the builds file g:qondel_builds).
if exists('current_compiler')
  finish
endif
let current_compiler = 'qondel'

let s:args = exists('g:qondel_builds') && g:qondel_builds !=# ''
      \ ? '--builds=' . g:qondel_builds : get(g:, 'qondel_names', '')
execute 'CompilerSet makeprg=' . escape(get(g:, 'qondel_check', 'qondel-check')
      \ . ' -f %:S ' . s:args, ' \|"')
" FILE:LINE:COLUMN: warning: TEXT [ID], each maybe followed by note lines;
" a finding about the command line has no place.
CompilerSet errorformat=%f:%l:%c:\ %tarning:\ %m,%f:%l:%c:\ %tote:\ %m,qondel-check:\ %tarning:\ %m
