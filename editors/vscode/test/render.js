// Renders a template as the extension colours it, for a look or a
// screenshot: its TextMate grammar's tokens through a small dark theme, and
// the lines a build drops greyed (their colours kept) as the extension
// greys them.
//   node test/render.js TEMPLATE [DROPPED_LINES] > page.html
// DROPPED_LINES: a file of line numbers (from 1), one a line, such as
//   qondel-check -f TEMPLATE --explain NAMES | awk '$2 == "-" {print $1}'
'use strict';
const fs = require('fs');
const path = require('path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const theme = [
  ['comment', '#6a9955'],
  ['keyword.control', '#c586c0'],
  ['keyword.other.directive', '#d7ba7d'],
  ['keyword.operator', '#d4d4d4'],
  ['punctuation.definition.directive', '#c586c0'],
  ['constant.language', '#569cd6'],
  ['constant.character.escape', '#d7ba7d'],
  ['variable.other.environment', '#4fc1ff'],
  ['punctuation.definition.variable', '#4fc1ff'],
  ['variable.other.name', '#9cdcfe'],
  ['string', '#ce9178'],
  ['variable.other.make', '#dcdcaa'],
  ['variable.other.assignment', '#9cdcfe'],
  ['entity.name.function', '#dcdcaa'],
];

function colour(scopes) {
  for (let i = scopes.length - 1; i >= 0; i--) {
    for (const [prefix, c] of theme) {
      if (scopes[i].startsWith(prefix)) return c;
    }
  }
  return '#d4d4d4';
}

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

async function main() {
  const [template, droppedFile] = process.argv.slice(2);
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (s) => new oniguruma.OnigScanner(s),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => vsctm.parseRawGrammar(
      fs.readFileSync(path.join(__dirname, '..', 'syntaxes', 'qondel.tmLanguage.json'), 'utf8'),
      'qondel.tmLanguage.json'),
  });
  const grammar = await registry.loadGrammar('source.qondel');
  const dropped = new Set(droppedFile
    ? fs.readFileSync(droppedFile, 'utf8').split('\n').filter(Boolean).map(Number) : []);
  const lines = fs.readFileSync(template, 'utf8').replace(/\n$/, '').split('\n');
  let state = vsctm.INITIAL;
  const rows = lines.map((line, i) => {
    const r = grammar.tokenizeLine(line, state);
    state = r.ruleStack;
    const spans = r.tokens.map((t) =>
      `<span style="color:${colour(t.scopes)}">${esc(line.slice(t.startIndex, t.endIndex))}</span>`);
    const style = dropped.has(i + 1) ? ' style="opacity:0.45"' : '';
    return `<div${style}><i>${String(i + 1).padStart(3)}</i> ${spans.join('')}</div>`;
  });
  process.stdout.write(`<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body{background:#1e1e1e;margin:0;padding:12px;font:14px/1.45 monospace;white-space:pre}
i{color:#858585;font-style:normal}</style></head><body>${rows.join('')}</body></html>\n`);
}

main().catch((e) => { console.error(e); process.exit(1); });
