#!/usr/bin/env python3
"""qondel-check's page, as a person sees it: each golden case's template
with its builds is checked with --matrix and --html, the page is loaded in
headless Chromium, and the DOM the browser built is held against the
listing: the same rows, line numbers and marks, and one finding in the
page's list for each message, each of its notes set on a line of its own
as the browser lays it out.  A screenshot of each page is kept, and the
page is checked to be valid HTML with tidy when tidy is there.  The same is
done for a made template of 10,000 lines, which must load as well.

usage: check_page.py QONDEL_CHECK ARTEFACT_DIR CASE_DIR...
Exits 77 (skipped) when Chromium is not installed.
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden  # noqa: E402

SKIPPED = 77
# A browser run, only to catch a hang.
BROWSER_TIMEOUT_S = 120
# The window the screenshot shows.
WINDOW = '1100,1000'
# Lines of the made template: as long as the longest templates people keep.
BIG_LINES = 10000


def chromium():
    for name in ('chromium', 'chromium-browser'):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(browser, profile, *args):
    """Runs headless Chromium as root can, with nothing reaching out."""
    command = [browser, '--headless', '--no-sandbox', '--disable-gpu',
               '--disable-quic', '--no-first-run',
               '--disable-background-networking',
               '--disable-component-update', '--disable-sync',
               '--hide-scrollbars', '--user-data-dir=' + profile,
               '--window-size=' + WINDOW] + list(args)
    return subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=BROWSER_TIMEOUT_S,
                          check=True).stdout


class Rows(html.parser.HTMLParser):
    """Each listing row's line number and marks, and the findings listed at
    the top, as the DOM holds them."""

    def __init__(self):
        super().__init__()
        self.rows = []       # (line, marks)
        self.listed = 0      # findings in the list at the top
        self.stack = []      # (tag, classes) of the open elements
        self.field = None    # 'n' or 'm' while in a row's number or mark

    def handle_starttag(self, tag, attrs):
        classes = (dict(attrs).get('class') or '').split()
        self.stack.append((tag, classes))
        if tag == 'div' and 'r' in classes:
            self.rows.append(['', ''])
        elif tag == 'span' and 'n' in classes and self.in_row():
            self.field = 'n'
        elif tag == 'span' and 'm' in classes and self.in_row():
            self.field = 'm'
        elif tag == 'li' and any('findings' in c for _, c in self.stack):
            self.listed += 1

    def in_row(self):
        return any(t == 'div' and 'r' in c for t, c in self.stack)

    def handle_endtag(self, tag):
        while self.stack:
            if self.stack.pop()[0] == tag:
                break
        self.field = None

    def handle_data(self, data):
        if self.field == 'n':
            self.rows[-1][0] += data
        elif self.field == 'm':
            self.rows[-1][1] += data


# Measures, in the laid-out page, where each note of the findings list
# starts: on a line of its own, at the left edge of its finding.  The
# answer is left on the root element for --dump-dom to show.  Only the
# test's copy of the page holds it: the page itself has no script.
NOTE_PROBE = """<script>
addEventListener('load', function () {
  var notes = 0, run_in = [];
  document.querySelectorAll('.findings li').forEach(function (li, i) {
    var first = li.getClientRects()[0];
    li.querySelectorAll('.note').forEach(function (note) {
      var box = note.getClientRects()[0];
      notes += 1;
      if (box.top < first.top + 2 || Math.abs(box.left - first.left) > 2)
        run_in.push(i + 1);
    });
  });
  document.documentElement.setAttribute('data-notes', notes + ':' + run_in);
});
</script>"""


def note_failures(browser, profile, page):
    """The findings whose notes the browser runs into the text before."""
    probe = page + '.probe.html'
    with open(page, encoding='utf-8') as f:
        text = f.read()
    with open(probe, 'w', encoding='utf-8') as f:
        f.write(text.replace('</body>', NOTE_PROBE + '</body>'))
    dom = browse(browser, profile, '--dump-dom',
                 'file://' + probe).decode('utf-8')
    m = re.search(r'data-notes="(\d+):([\d,]*)"', dom)
    if not m:
        return [], ['the notes of the findings list were not measured']
    notes, run_in = int(m.group(1)), m.group(2)
    if run_in:
        return notes, ['a note runs on after the text of finding(s) %s of '
                       'the list' % run_in]
    return notes, []


def matrix_rows(listing, builds):
    rows = []
    for line in listing.split(b'\n'):
        m = re.match(rb' *(\d+) ([-+=]{%d}) ' % builds, line)
        if m and not line.startswith(b'build '):
            rows.append((m.group(1).decode(), m.group(2).decode()))
    return rows


def page_failures(checker, case, artefacts, browser, work):
    """What is wrong with the page of `case`, as lines of text."""
    failures = []
    page = os.path.join(work, case.name + '.html')
    args = [a for a in case.args
            if not a.startswith(b'--html=') and a != b'--matrix']
    command = [checker] + args + [b'--matrix', b'--html=' + page.encode()]
    with open(os.path.join(case.folder, 'input'), 'rb') as stdin:
        run = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=case.folder,
                             env=dict(case.env),
                             timeout=golden.HANG_TIMEOUT_S)
    builds = len(re.findall(rb'^build \d+', run.stdout, re.M)) // 2
    want = matrix_rows(run.stdout, builds)
    messages = run.stderr.count(b': warning: ')
    if not want:
        return ['the listing has no rows: %s' % golden.show(run.stdout)]

    profile = os.path.join(work, 'profile-' + case.name)
    os.mkdir(profile)
    dom = browse(browser, profile, '--dump-dom',
                 'file://' + page).decode('utf-8')
    seen = Rows()
    seen.feed(dom)
    got = [(n.strip(), m.strip()) for n, m in seen.rows]
    if got != want:
        failures.append('the page\'s rows differ from --matrix')
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                failures.append('  row %d: page %r, listing %r'
                                % (i + 1, g, w))
                break
        if len(got) != len(want):
            failures.append('  %d rows on the page, %d in the listing'
                            % (len(got), len(want)))
    if seen.listed != messages:
        failures.append('%d findings listed on the page, %d messages'
                        % (seen.listed, messages))

    notes, failed = note_failures(browser, profile, page)
    failures += failed
    if notes and not failed:
        print('%s: %d note(s) of the findings list each on a line of '
              'its own' % (case.name, notes))

    os.makedirs(artefacts, exist_ok=True)
    shot = os.path.join(artefacts, case.name + '.png')
    browse(browser, profile, '--screenshot=' + shot, 'file://' + page)
    if not os.path.getsize(shot):
        failures.append('the screenshot is empty')
    else:
        print('screenshot: %s' % shot)

    if shutil.which('tidy'):
        tidy = subprocess.run(['tidy', '-e', '-q', page],
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if tidy.returncode != 0:
            failures.append('tidy finds the page invalid:\n'
                            + tidy.stdout.decode(errors='replace'))
    else:
        print('tidy is not installed: the page\'s validity is not checked')
    return failures


def big_case(folder):
    """A case folder with a template of BIG_LINES lines in nested blocks,
    and three builds."""
    os.mkdir(folder)
    lines = []
    depth = 0
    while len(lines) < BIG_LINES - depth:
        n = len(lines)
        if n % 40 == 0 and depth < 8:
            lines.append('!ifdef B%d' % (n % 3))
            depth += 1
        elif n % 40 == 20 and depth > 0:
            lines.append('!else')
        elif n % 40 == 39 and depth > 0:
            lines.append('!endif')
            depth -= 1
        else:
            lines.append('OBJ%d = part%d.o <%d> & "%d"' % (n, n, depth, n))
    lines += ['!endif'] * depth
    with open(os.path.join(folder, 'input'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(folder, 'builds'), 'w') as f:
        f.write('B0\nB1 B2\nB2\n')
    with open(os.path.join(folder, 'args'), 'w') as f:
        f.write('--builds=builds\n')
    return golden.Case(folder)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    checker = os.path.abspath(sys.argv[1])
    artefacts = os.path.abspath(sys.argv[2])
    browser = chromium()
    if browser is None:
        print('skipped: Chromium is not installed (Debian: apt-get install '
              'chromium; .ci/browser.sh installs it)')
        return SKIPPED
    report = golden.Report()
    with tempfile.TemporaryDirectory() as work:
        cases = [golden.Case(folder) for folder in sys.argv[3:]]
        cases.append(big_case(os.path.join(work, 'ten-thousand-lines')))
        for case in cases:
            report.result('page of %s in Chromium' % case.name,
                          page_failures(checker, case, artefacts, browser,
                                        work))
    return 1 if report.failed else 0


if __name__ == '__main__':
    sys.exit(main())
