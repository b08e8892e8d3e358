#!/usr/bin/env python3
"""Turns the measurements of scripts/bench.sh into the results table and
the scaling plot (matplotlib, a log-log panel per activity and workload).

    report.py RESULTS.jsonl TABLE.md PLOT.png [GBENCH.json]

RESULTS.jsonl holds one JSON object per line: first the machine, then one
line per measurement as zorv-bench prints it. GBENCH.json is the output of
zorv-benchmarks (Google Benchmark), shown as a cross-check.
"""

import json
import os
import sys

import matplotlib

matplotlib.use('Agg')  # no display: the plot goes to a file
import matplotlib.pyplot as plt  # noqa: E402

WORKLOADS = ['ladder', 'chain', 'tree', 'quantifiers', 'scopes']


class Results:
    def __init__(self, path):
        self.machine = {}
        self.rows = {}
        with open(path) as f:
            for line in f:
                line = line.strip()
                if not line:
                    continue
                d = json.loads(line)
                if 'machine' in d:
                    self.machine = d['machine']
                else:
                    self.rows[(d['case'], d['workload'], d['n'])] = d
        self.sizes = sorted({n for (_, _, n) in self.rows})

    def get(self, case, w, n):
        d = self.rows.get((case, w, n))
        return d if d and d.get('ok') else None

    def seconds(self, case, w, n):
        d = self.get(case, w, n)
        return d['seconds_min'] if d else None

    def peak(self, case, w, n):
        d = self.get(case, w, n)
        return d['peak_bytes'] if d else None

    def nbytes(self, case, w, n):
        d = self.get(case, w, n)
        return d['bytes'] if d else None

    def ops(self, w, n):
        for case in ('parse', 'export', 'parse-noverify', 'export-inline'):
            d = self.get(case, w, n)
            if d and d.get('ops'):
                return d['ops']
        return None

    def failure(self, case, w, n):
        d = self.rows.get((case, w, n))
        if d is None:
            return 'not run'
        return None if d.get('ok') else d.get('error') or 'failed'


def ms(seconds):
    if seconds is None:
        return '-'
    value = seconds * 1000
    if value >= 100:
        return f'{value:,.0f}'
    if value >= 10:
        return f'{value:.1f}'
    return f'{value:.2f}'


def ratio(a, b):
    if a is None or b is None or b == 0:
        return '-'
    r = a / b
    return f'{r:.1f}x' if r >= 1 else f'{r:.2f}x'


def mb(n):
    return '-' if n is None else f'{n / 1e6:,.1f}'


def size_name(n):
    exponent = len(str(n)) - 1
    return f'10^{exponent}' if n == 10 ** exponent else str(n)


def table(header, rows):
    lines = ['| ' + ' | '.join(header) + ' |',
             '|' + '|'.join('---' if i == 0 else '---:' for i in range(len(header))) + '|']
    lines += ['| ' + ' | '.join(str(c) for c in row) + ' |' for row in rows]
    return '\n'.join(lines)


def verdict(ok):
    return 'met' if ok else '**not met**'


def targets(r):
    sizes = sorted(r.sizes)
    big = sizes[-1]
    prev = sizes[-2] if len(sizes) > 1 else None
    rows = []

    def add(name, required, measured, ok):
        rows.append([name, required, measured,
                     '-' if ok is None else verdict(ok)])

    def worst(measure, higher_is_worse):
        """The worst workload by measure(w) -> (value, text): value, text, w."""
        found = None
        for w in WORKLOADS:
            got = measure(w)
            if got is None or got[0] is None:
                continue
            if found is None or (got[0] > found[0]) == higher_is_worse:
                found = (got[0], got[1], w)
        return found

    def seconds_ratio(top, bottom, top_n, bottom_n):
        """measure(w): the seconds of case `top` at `top_n` over those of
        case `bottom` at `bottom_n`."""
        def measure(w):
            a, b = r.seconds(top, w, top_n), r.seconds(bottom, w, bottom_n)
            if not a or not b:
                return None
            return a / b, f'{ms(a)} ms vs {ms(b)} ms'
        return measure

    def speedup(case, peer, n):
        """measure(w): how many times faster `case` is than `peer` at `n`,
        its seconds named first."""
        slower = seconds_ratio(case, peer, n, n)

        def measure(w):
            got = slower(w)
            return None if got is None else (1 / got[0], got[1])
        return measure

    def bytes_beyond(case, base, what):
        """measure(w): peak memory of `case` at the largest size beyond its
        field `base` (the output or the input), per operation."""
        def measure(w):
            d = r.get(case, w, big)
            if not d or not d.get('ops'):
                return None
            return ((d['peak_bytes'] - d[base]) / d['ops'],
                    f'{mb(d["peak_bytes"])} MB peak, {mb(d[base])} MB {what}')
        return measure

    def check(name, required, found, ok, unit='x'):
        """A row for the worst workload `found`, met when ok(value)."""
        if found is None:
            add(name, required, '-', None)
            return
        value = f'{found[0]:.2f}x' if unit == 'x' else f'{found[0]:.0f} {unit}'
        add(name, required, f'{value} ({found[2]}: {found[1]})', ok(found[0]))

    def at_least(name, required, measure, bound):
        check(name, required, worst(measure, False), lambda v: v >= bound)

    def at_most(name, required, measure, bound, unit='x'):
        check(name, required, worst(measure, True), lambda v: v <= bound, unit)

    # The export against z3's printer, every workload: the worst one shown.
    for n in sizes:
        bound = 4 if n >= 100000 else 3
        for case, what in (('export', 'inlining off'), ('export-inline', 'inlining on')):
            at_least(f'export vs z3 printer, {what}, {size_name(n)}, worst workload',
                     f'z3 / ours >= {bound}',
                     speedup(case, 'z3-print', n), bound)

    for case, floor, what in (('export', 'floor', 'inlining off'),
                              ('export-inline', 'floor-inline', 'inlining on')):
        at_most(f'export vs the write-only floor, {what}, {size_name(big)}, worst workload',
                'ours / floor <= 4', seconds_ratio(case, floor, big, big), 4)

    for case, what in (('export', 'inlining off'), ('export-inline', 'inlining on')):
        at_most(f'export memory beyond its output, {what}, {size_name(big)}, worst workload',
                '<= 40 bytes/op', bytes_beyond(case, 'bytes', 'output'), 40, 'bytes/op')

    tool, parsed = r.peak('tool', 'ladder', big), r.peak('parse', 'ladder', big)
    if tool and parsed:
        above = (tool - parsed) / 1e6
        add(f'host tool writing the ladder {size_name(big)}: peak above the parsed IR',
            '<= 32 MB', f'{above:,.1f} MB ({mb(tool)} MB whole process, {mb(parsed)} MB parse)',
            above <= 32)

    if prev:
        a, b = r.seconds('export-inline', 'chain', big), r.seconds('export-inline', 'chain', prev)
        q = a / b if a and b else None
        add(f'inlining on is linear: chain {size_name(big)} / chain {size_name(prev)}',
            '<= 12x', ratio(a, b) + f' ({ms(a)} ms vs {ms(b)} ms)',
            None if q is None else q <= 12)

    at_least(f'parse vs z3 parser (nested lets), {size_name(big)}, worst workload',
             'z3 / ours >= 5', speedup('parse', 'z3-parse-let', big), 5)
    at_most(f'parse memory beyond the input text, {size_name(big)}, worst workload',
            '<= 150 bytes/op', bytes_beyond('parse', 'input_bytes', 'input'), 150,
            'bytes/op')
    at_least(f'import vs z3 parser (nested lets), {size_name(big)}, worst workload',
             'z3 / ours >= 5', speedup('import-let', 'z3-parse-let', big), 5)
    if prev:
        at_most(f'import is linear: {size_name(big)} / {size_name(prev)}, worst workload',
                '<= 12x', seconds_ratio('import-let', 'import-let', big, prev), 12)
    at_most('solving through zorv-solve vs z3 reading the exported file, '
            f'{size_name(SOLVE_SIZE)}, worst workload', 'ours / z3 <= 1.1',
            solve_overhead(r), 1.1)
    return table(['target', 'required', 'measured', 'result'], rows)


SOLVE_SIZE = 100000


def solve_overhead(r):
    """measure(w): zorv-solve's wall time over z3's on the exported file."""
    def measure(w):
        d = r.get('solve-overhead', w, SOLVE_SIZE)
        if not d:
            return None
        return (d['ratio_to_file'],
                f"{d['zorv_solve_s']:.3f} s vs {d['solver_file_s']:.3f} s")
    return measure


def solve_table(r):
    rows = []
    for w in WORKLOADS:
        d = r.get('solve-overhead', w, SOLVE_SIZE)
        if d:
            rows.append([f'{w} {size_name(SOLVE_SIZE)}', f"{d['solver_file_s']:.3f}",
                         f"{d['solver_stdin_s']:.3f}", f"{d['zorv_solve_s']:.3f}",
                         f"{d['ratio_to_file']:.3f}", f"{d['ratio_to_stdin']:.3f}",
                         d['runs']])
    if not rows:
        return 'Not measured in this run.'
    return table(['workload', 'z3 on the file s', 'z3 reading stdin s', 'zorv-solve s',
                  'zorv-solve / z3 on the file', 'zorv-solve / z3 reading stdin',
                  'runs'], rows)


def export_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            off, on = r.seconds('export', w, n), r.seconds('export-inline', w, n)
            z3, cvc5 = r.seconds('z3-print', w, n), r.seconds('cvc5-print', w, n)
            f_off, f_on = r.seconds('floor', w, n), r.seconds('floor-inline', w, n)
            rows.append([f'{w} {size_name(n)}', r.ops(w, n) or '-', ms(off), ms(on),
                         ms(z3), ms(cvc5), ratio(z3, off), ratio(z3, on),
                         ratio(cvc5, on), ratio(off, f_off), ratio(on, f_on)])
    return table(['workload', 'ops', 'ours off ms', 'ours on ms', 'z3 ms',
                  'cvc5 ms', 'z3/ours off', 'z3/ours on', 'cvc5/ours on',
                  'ours off/floor', 'ours on/floor'], rows)


def export_space_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            rows.append([f'{w} {size_name(n)}',
                         mb(r.nbytes('export', w, n)), mb(r.nbytes('export-inline', w, n)),
                         mb(r.nbytes('z3-print', w, n)), mb(r.nbytes('cvc5-print', w, n)),
                         mb(r.peak('export', w, n)), mb(r.peak('export-inline', w, n)),
                         mb(r.peak('z3-print', w, n)), mb(r.peak('cvc5-print', w, n))])
    return table(['workload', 'out MB ours off', 'out MB ours on', 'out MB z3',
                  'out MB cvc5', 'peak MB ours off', 'peak MB ours on',
                  'peak MB z3', 'peak MB cvc5'], rows)


def parse_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            ours = r.seconds('parse', w, n)
            z3l, z3f = r.seconds('z3-parse-let', w, n), r.seconds('z3-parse-flat', w, n)
            cl, cf = r.seconds('cvc5-parse-let', w, n), r.seconds('cvc5-parse-flat', w, n)
            peers = [t for t in (cl, cf) if t is not None]
            d = r.get('parse', w, n)
            per_op = ('-' if not d or not d.get('ops') else
                      f"{(d['peak_bytes'] - d['input_bytes']) / d['ops']:.0f}")
            rows.append([f'{w} {size_name(n)}', r.ops(w, n) or '-', ms(ours),
                         ms(r.seconds('parse-noverify', w, n)), ms(z3l), ms(z3f),
                         ms(cl), ms(cf), ratio(z3l, ours),
                         ratio(min(peers) if peers else None, ours),
                         mb(r.peak('parse', w, n)), per_op,
                         mb(r.peak('z3-parse-let', w, n)),
                         mb(r.peak('cvc5-parse-flat', w, n))])
    return table(['workload', 'ops', 'ours ms', 'ours, no verify ms', 'z3 lets ms',
                  'z3 define-funs ms', 'cvc5 lets ms', 'cvc5 define-funs ms',
                  'z3 lets/ours', 'cvc5 best/ours', 'peak MB ours',
                  'ours bytes/op beyond input', 'peak MB z3 lets',
                  'peak MB cvc5 define-funs'], rows)


def import_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            ours, flat = r.seconds('import-let', w, n), r.seconds('import-flat', w, n)
            z3l, z3f = r.seconds('z3-parse-let', w, n), r.seconds('z3-parse-flat', w, n)
            d = r.get('import-let', w, n)
            rows.append([f'{w} {size_name(n)}', (d or {}).get('ops', '-'), ms(ours),
                         ms(flat), ms(z3l), ratio(z3l, ours),
                         mb(r.peak('import-let', w, n)),
                         mb(r.peak('z3-parse-let', w, n))])
    return table(['workload', 'ops', 'ours lets ms', 'ours define-funs ms',
                  'z3 lets ms', 'z3 lets/ours lets', 'peak MB ours lets',
                  'peak MB z3 lets'], rows)


def import_measured(r):
    """Where the import figures come from, when they were measured apart
    from the rest of the table."""
    stamps = sorted({(d.get('commit'), d.get('date')) for (c, _, _), d in r.rows.items()
                     if c.startswith('import-') and d.get('commit')})
    if not stamps:
        return ''
    return ('The import cases and the z3 nested-lets figures (also those of the '
            'parse table above) were measured together at ' + ', '.join(f'commit {c}, {t}' for c, t in stamps) +
            ', on the same machine.')


def input_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            def inp(case):
                d = r.get(case, w, n)
                return mb(d['input_bytes']) if d else '-'
            rows.append([f'{w} {size_name(n)}', inp('parse'), inp('z3-parse-let'),
                         inp('cvc5-parse-flat')])
    return table(['workload', 'IR text MB', 'SMT-LIB lets MB',
                  'SMT-LIB define-funs MB'], rows)


def tool_table(r):
    rows = []
    for w in WORKLOADS:
        for n in r.sizes:
            off, on = r.seconds('tool', w, n), r.seconds('tool-inline', w, n)
            echo = r.seconds('cvc5-echo', w, n)
            rows.append([f'{w} {size_name(n)}', ms(off), ms(on), ms(echo),
                         ratio(echo, off), mb(r.peak('tool', w, n)),
                         mb(r.peak('tool-inline', w, n)), mb(r.peak('cvc5-echo', w, n))])
    return table(['workload', 'ours off ms', 'ours on ms', 'cvc5 echo ms',
                  'cvc5 echo/ours off', 'peak MB ours off', 'peak MB ours on',
                  'peak MB cvc5 echo'], rows)


def gbench_table(r, path):
    with open(path) as f:
        data = json.load(f)
    rows = []
    scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}
    for b in data.get('benchmarks', []):
        parts = b.get('run_name', b['name']).split('/')
        if len(parts) < 3 or b.get('error_occurred'):
            continue
        case, w, n = parts[0], parts[1], int(parts[2])
        seconds = b['real_time'] * scale.get(b.get('time_unit', 'ns'), 1e-9)
        driver = r.seconds(case, w, n)
        rows.append([case, f'{w} {size_name(n)}', b.get('iterations', '-'),
                     ms(seconds), ms(driver), ratio(seconds, driver)])
    return table(['case', 'workload', 'iterations', 'Google Benchmark ms (wall, mean)',
                  'zorv-bench ms (CPU, fastest)', 'ratio'], rows)


def failures(r):
    lines = []
    for (case, w, n), d in sorted(r.rows.items()):
        if not d.get('ok'):
            lines.append(f'- {case}, {w} {size_name(n)}: {d.get("error") or "failed"}')
    return '\n'.join(lines) if lines else 'None.'


# One row per activity: ours and the peers that do the same work, on the
# same log-log axes, one column per workload.
ACTIVITIES = [
    ('export, inlining off', [
        ('ours', 'export', 'C0', '-'),
        ('z3 printer', 'z3-print', 'C3', '-'),
        ('write-only floor', 'floor', 'gray', ':'),
    ]),
    ('export, inlining on', [
        ('ours', 'export-inline', 'C0', '-'),
        ('cvc5 toString', 'cvc5-print', 'C2', '-'),
        ('write-only floor', 'floor-inline', 'gray', ':'),
    ]),
    ('parse', [
        ('ours, with verification', 'parse', 'C0', '-'),
        ('z3, nested lets', 'z3-parse-let', 'C3', '-'),
        ('z3, define-funs', 'z3-parse-flat', 'C3', '--'),
        ('cvc5, nested lets', 'cvc5-parse-let', 'C2', '-'),
        ('cvc5, define-funs', 'cvc5-parse-flat', 'C2', '--'),
    ]),
]


def make_plot(r, path):
    workloads = [w for w in WORKLOADS if any(r.ops(w, n) for n in r.sizes)]
    fig, axes = plt.subplots(len(ACTIVITIES), len(workloads), squeeze=False,
                             figsize=(3.2 * len(workloads), 3.0 * len(ACTIVITIES)),
                             sharex=True)
    for row, (activity, lines) in enumerate(ACTIVITIES):
        for col, w in enumerate(workloads):
            ax = axes[row][col]
            for label, case, color, style in lines:
                points = [(r.ops(w, n) or n, r.seconds(case, w, n)) for n in r.sizes]
                points = [(x, y) for x, y in points if y]
                if points:
                    xs, ys = zip(*points)
                    ax.plot(xs, ys, color=color, linestyle=style, marker='o',
                            markersize=3, label=label)
            ax.set_xscale('log')
            ax.set_yscale('log')
            ax.grid(True, which='major', linewidth=0.4, alpha=0.5)
            ax.set_title(f'{activity}, {w}', fontsize=9)
            if col == 0:
                ax.set_ylabel('CPU seconds')
                ax.legend(fontsize=7, loc='upper left')
            if row == len(ACTIVITIES) - 1:
                ax.set_xlabel('operations')
    fig.suptitle("zorv-smtlib against the solvers' printers and parsers")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    r = Results(sys.argv[1])
    m = r.machine
    out = [
        '# Benchmarks',
        '',
        'Generated by `scripts/bench.sh` (then `benchmarks/report.py`); do not edit.',
        'Raw measurements: [benchmarks.jsonl](benchmarks.jsonl). Method and findings:',
        '[performance.md](performance.md). Plot: [scaling.png](scaling.png).',
        '',
        f"Machine: {m.get('cpu', '?')}, {m.get('cpus', '?')} CPUs, load average "
        f"{m.get('load_before', '?')} before and {m.get('load_after', '?')} after the run "
        f"(the run's own measurements count in it). Commit {m.get('commit', '?')}, {m.get('date', '?')}. "
        f"{m.get('z3', '')}; {m.get('cvc5', '')}.",
        '',
        'Times are the fastest of several runs in CPU seconds of the measuring',
        'process (user + system), shown in milliseconds; ratios above 1 mean we are',
        'faster (peer / ours) or slower than the floor (ours / floor). Peak memory is',
        'the growth of the resident set during the first run. "ops" counts the',
        'operations of our IR, the same DAG every peer gets.',
        '',
        '## Targets',
        '',
        targets(r),
        '',
        '## Export against the solvers\' printers',
        '',
        'Ours: `exportSMTLIB` into a string. z3: `Z3_benchmark_to_smtlib_string` on',
        'the DAG built with z3\'s C API (it binds every shared term with a let, like',
        'ours with inlining off). cvc5: `Sort::toString` and `Term::toString` pieces',
        'joined into a script (it binds terms used twice and writes single-use terms',
        'in place, like ours with inlining on). Floor: a loop that writes the same',
        'number of bytes into the same kind of stream, one piece per IR operation.',
        '',
        export_table(r),
        '',
        'Output size and peak memory of the printers:',
        '',
        export_space_table(r),
        '',
        '## Parse against the solvers\' parsers',
        '',
        'Ours: `parseSourceFile` on the textual IR, with verification (also shown',
        'without). z3: `Z3_parse_smtlib2_file`. cvc5: `cvc5 --parse-only` on the file,',
        'less the same command on an empty script (start-up). Two SMT-LIB encodings of',
        'the same DAG: nested lets inside each assertion (as our export writes them),',
        'and one zero-argument `define-fun` per operation. z3 parses lets in linear',
        'time but define-funs in quadratic time (measured at the smallest size only);',
        'cvc5 is linear in both.',
        '',
        parse_table(r),
        '',
        'Input sizes:',
        '',
        input_table(r),
        '',
        '## SMT-LIB import against z3\'s parser',
        '',
        'Ours: `importSMTLIB` (reading the file, building and verifying the module)',
        'on the same SMT-LIB files that z3 parses above, nested lets and one',
        'zero-argument `define-fun` per operation. z3: `Z3_parse_smtlib2_file` on',
        'the nested lets, its fastest encoding. ' + import_measured(r),
        '',
        import_table(r),
        '',
        '## Host tool, end to end',
        '',
        '`zorv-translate --export-smtlib FILE` (with and without',
        '`--smtlibexport-inline-single-use-values`) as a whole process writing to',
        '/dev/null, against `cvc5 --parse-only -o raw-benchmark` on the define-fun',
        'encoding, which reads an SMT-LIB script and writes it back: both read text',
        'and write SMT-LIB. Whole processes, start-up included.',
        '',
        tool_table(r),
        '',
        '## Solving through zorv-solve',
        '',
        '`zorv-solve --solver=z3 FILE.zorv` (parse, export streamed to z3 as it is',
        'written, every check answered) against `z3 -smt2` on the script that',
        '`zorv-translate --export-smtlib` writes for the same file, and against z3',
        'reading that script from standard input, its interactive mode, which',
        'zorv-solve must use. Whole processes timed by the wall clock, start-up',
        'included; the runs alternate and the medians are shown',
        '(`benchmarks/SolveOverhead.cpp`, run alone after the rest).',
        '',
        solve_table(r),
        '',
        '## Measurements that failed',
        '',
        failures(r),
        '',
    ]
    if len(sys.argv) == 5 and os.path.exists(sys.argv[4]):
        failed = out.index('## Measurements that failed')
        out[failed:failed] = [
            '## Google Benchmark cross-check',
            '',
            'The same cases run under Google Benchmark (`zorv-benchmarks`, raw output in',
            '[benchmarks-gbench.json](benchmarks-gbench.json)): the mean wall time per',
            'iteration next to the driver\'s fastest CPU time.',
            '',
            gbench_table(r, sys.argv[4]),
            '',
        ]
    out.append(kept_batch_section(sys.argv[2]))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out))
    make_plot(r, sys.argv[3])


def kept_batch_section(path):
    """The batch section that scripts/bench-batch.sh wrote into the old
    file, if any: its figures come from another run and stay as they are."""
    if not os.path.exists(path):
        return ''
    with open(path) as f:
        text = f.read()
    begin = text.find('<!-- batch measurements begin -->')
    end = text.find('<!-- batch measurements end -->')
    if begin < 0 or end < begin:
        return ''
    return text[begin:end] + '<!-- batch measurements end -->\n'


if __name__ == '__main__':
    main()
