" qondel templates in Vim: the filetype, and qondel-check's language server
" through the vim-lsp plugin (https://github.com/prabirshrestha/vim-lsp)
" when it is installed.  Copy this folder's files into ~/.vim (or add it to
" 'runtimepath'); set, before it is loaded:
"   let g:qondel_builds = 'makefile.builds'   " a builds file, or ''
"   let g:qondel_build = 1                    " its Nth build, or a SPEC
" Without vim-lsp, ':compiler qondel' and ':make' list qondel-check's
" findings in the quickfix list (compiler/qondel.vim).
if exists('g:loaded_qondel')
  finish
endif
let g:loaded_qondel = 1

augroup qondel
  autocmd!
  autocmd BufRead,BufNewFile makefile.tpl,Makefile.tpl,GNUmakefile.tpl,*.mak.tpl,*.mk.tpl,*.mak.in setfiletype qondel
  autocmd FileType qondel compiler qondel
  autocmd User lsp_setup call lsp#register_server({
        \ 'name': 'qondel-check',
        \ 'cmd': {server_info -> [get(g:, 'qondel_check', 'qondel-check'), '--lsp']},
        \ 'allowlist': ['qondel'],
        \ 'initialization_options': {'qondel': {
        \     'builds': get(g:, 'qondel_builds', ''),
        \     'build': get(g:, 'qondel_build', v:null)}},
        \ })
augroup END

" :QondelBuild N or :QondelBuild SPEC chooses the build shown.
command! -nargs=1 QondelBuild call lsp#send_request('qondel-check', {
      \ 'method': 'workspace/executeCommand',
      \ 'params': {'command': 'qondel.selectBuild',
      \            'arguments': [<q-args> =~# '^\d\+$' ? str2nr(<q-args>) : <q-args>]},
      \ })
