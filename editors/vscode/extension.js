// The qondel templates extension: starts `qondel-check --lsp` for
// templates, greys the lines the chosen build drops (keeping their
// colours), and offers "qondel: Select build".
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;
let greyed;

function settings() {
  const c = vscode.workspace.getConfiguration('qondel');
  return {
    qondel: {
      build: c.get('build'),
      builds: c.get('builds'),
      greyInactive: c.get('greyInactive'),
    },
  };
}

// Announces that this client takes textDocument/inactiveRegions.
const inactiveRegionsFeature = {
  fillClientCapabilities(capabilities) {
    capabilities.textDocument = capabilities.textDocument || {};
    capabilities.textDocument.inactiveRegionsCapabilities = { inactiveRegions: true };
  },
  initialize() {},
  getState() { return { kind: 'static' }; },
  dispose() {},
};

const regions = new Map();  // uri -> ranges

function paint(editor) {
  const ranges = regions.get(editor.document.uri.toString()) || [];
  editor.setDecorations(greyed, ranges.map((r) => client.protocol2CodeConverter.asRange(r)));
}

async function chooseBuild() {
  if (!client) return;
  const list = await client.sendRequest('workspace/executeCommand',
    { command: 'qondel.listBuilds', arguments: [] });
  const items = list.builds.map((spec, i) => ({
    label: `build ${i + 1}`, description: spec, build: i + 1,
    picked: list.current === i + 1,
  }));
  items.push({ label: 'Another build...', description: 'names and VAR=VALUE words', build: 0 });
  const picked = await vscode.window.showQuickPick(items, { placeHolder: 'The build to show' });
  if (!picked) return;
  let build = picked.build;
  if (build === 0) {
    build = await vscode.window.showInputBox({ prompt: 'Build (as --build=SPEC takes it)' });
    if (build === undefined) return;
  }
  try {
    const chosen = await client.sendRequest('workspace/executeCommand',
      { command: 'qondel.selectBuild', arguments: [build] });
    vscode.window.setStatusBarMessage(`qondel: ${chosen.name}`, 5000);
  } catch (e) {
    vscode.window.showErrorMessage(`qondel-check: ${e.message}`);
  }
}

async function activate(context) {
  greyed = vscode.window.createTextEditorDecorationType({ opacity: '0.45' });
  const command = vscode.workspace.getConfiguration('qondel').get('path') || 'qondel-check';
  client = new LanguageClient('qondel', 'qondel-check',
    { command, args: ['--lsp'] },
    {
      documentSelector: [{ language: 'qondel' }],
      initializationOptions: settings(),
      synchronize: { configurationSection: 'qondel' },
    });
  client.registerFeature(inactiveRegionsFeature);
  context.subscriptions.push(
    vscode.commands.registerCommand('qondel.chooseBuild', chooseBuild),
    vscode.window.onDidChangeVisibleTextEditors((editors) => editors.forEach(paint)),
    greyed);
  await client.start();
  client.onNotification('textDocument/inactiveRegions', (params) => {
    regions.set(params.textDocument.uri, params.regions);
    vscode.window.visibleTextEditors
      .filter((e) => e.document.uri.toString() === params.textDocument.uri)
      .forEach(paint);
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
