#!/usr/bin/env python3
"""The tool against what users would pick instead, on this machine, in one run.

Prints one Markdown table:
  1. one large file into a file and into /dev/null: vorlen, xxd -i, and the
     floor (dd writing as many bytes from /dev/zero, in the tool's block size);
  2. a tree of many small files: vorlen -q on the tree, xxd -i on each file;
  3. peak resident memory of vorlen for a small and a very large input;
  4. g++ -c on vorlen's DST.cpp and on xxd -i's output of the same bytes;
  5. the value-text kernels alone (Google Benchmark);
  6. the compile cost of the generated code (part "cost"): a tree of a few
     thousand small SVG files shaped like fontawesome-free's, and a tree of
     a few large files, compiled with g++ and clang++ at -O0 and -O2: time,
     peak memory and the start-up code in the object, for this vorlen and,
     given VORLEN_BENCH_BEFORE, an earlier one.

bench/run builds what this needs and starts it. Sizes and repetitions come
from the environment (see SETTINGS); wall times are medians of the runs.
"""

import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = {
    "VORLEN_BENCH_BIG_MIB": ("256", "size of the one large file"),
    "VORLEN_BENCH_RUNS": ("15", "runs of each fast command (median and fastest shown)"),
    "VORLEN_BENCH_XXD_RUNS": ("1", "runs of each xxd -i command (slow)"),
    "VORLEN_BENCH_FILES": ("10000", "files in the tree of small files"),
    "VORLEN_BENCH_FILE_KIB": ("1-8", "their sizes, in KiB"),
    "VORLEN_BENCH_MEMORY_MIB": ("16,1024", "inputs whose peak memory is measured"),
    "VORLEN_BENCH_COMPILE_MIB": ("8", "input of the compile comparison"),
    "VORLEN_BENCH_CXX": ("g++", "compiler of the compile comparison"),
    "VORLEN_BENCH_COST_SVGS": ("2050", "SVG files in the fontawesome-like tree (part cost)"),
    "VORLEN_BENCH_COST_LARGE": ("3x4", "the tree of large files: how many x MiB (part cost)"),
    "VORLEN_BENCH_COST_CXX": ("g++,clang++", "compilers of the compile-cost part"),
    "VORLEN_BENCH_BEFORE": ("", "an earlier vorlen, for the before column of part cost"),
    "VORLEN_BENCH_PARTS": ("large,small,memory,compile,kernel,cost", "what to measure"),
    "VORLEN_BENCH_DIR": ("", "where the inputs and outputs go (default: a new temporary folder)"),
}

# The tool reads a file in 2 MiB blocks and writes the text of each block in
# pieces of 16,000 values: 20 characters each, a line break (2 more) after
# every 400th.
READ_BLOCK = 2 << 20
WRITE_PIECE = 16000 * 20 + 16000 // 400 * 2


def setting(name):
    return os.environ.get(name, SETTINGS[name][0])


class Run:
    """Wall time, CPU time (user + system) and peak resident memory of one
    command."""

    def __init__(self, wall, cpu, rss_kib):
        self.wall, self.cpu, self.rss_kib = wall, cpu, rss_kib


def run(cmd, stdout=None):
    """Runs a command (a list, or a string for the shell) under /usr/bin/time,
    which reports the CPU time and the peak resident memory of the command
    itself (a child forked from this interpreter would count the
    interpreter's own memory as its peak)."""
    if isinstance(cmd, str):
        cmd = ["sh", "-c", cmd]
    report = os.path.abspath(".time-report")
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        code = subprocess.call(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + cmd,
                               stdout=out, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
    finally:
        if stdout:
            out.close()
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(cmd)}")
    with open(report) as f:
        user, system, rss = f.read().split()[-3:]
    os.remove(report)
    return Run(wall, float(user) + float(system), int(rss))


def fresh(*paths):
    """Removes earlier outputs and writes back every dirty page, so that each
    timed run starts from the same state and pays for its own writing only."""
    for p in paths:
        if p and os.path.exists(p):
            os.remove(p)
    os.sync()


class Series:
    def __init__(self):
        self.runs = []

    def add(self, r):
        self.runs.append(r)

    @property
    def wall(self):
        return statistics.median(r.wall for r in self.runs)

    @property
    def fastest(self):
        return min(r.wall for r in self.runs)

    @property
    def cpu(self):
        return statistics.median(r.cpu for r in self.runs)

    @property
    def rss_mib(self):
        return max(r.rss_kib for r in self.runs) / 1024


def interleaved(commands, runs):
    """Runs each (name, prepare, cmd, stdout) in turn, `runs` rounds, so that
    changes in the machine's load fall on all of them alike."""
    series = {name: Series() for name, *_ in commands}
    for _ in range(runs):
        for name, prepare, cmd, stdout in commands:
            if prepare:
                prepare()
            series[name].add(run(cmd, stdout=stdout))
    return series


def random_file(path, size, seed):
    rnd = random.Random(seed)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 1 << 20)
            f.write(rnd.randbytes(n))
            left -= n


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 22):
            pass


def secs(s):
    if len(s.runs) == 1:
        return f"{s.wall:.3f} s (cpu {s.cpu:.3f} s)"
    return f"{s.wall:.3f} s, fastest {s.fastest:.3f} s (cpu {s.cpu:.3f} s)"


def mbps(nbytes, seconds):
    return f"{nbytes / seconds / 1e6:,.0f} MB/s"


def met(ok):
    return "yes" if ok else "**no**"


def met_runs(median_ok, fastest_ok):
    """Whether a timed target is met by the medians and by the fastest runs.
    On a machine shared with other work, being preempted only ever adds
    time, so the fastest run is the closest to the cost of the command
    itself; both are shown."""
    return f"median: {met(median_ok)}; fastest: {met(fastest_ok)}"


def machine():
    model = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores"


def load():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def fontawesome_like_tree(root, svgs, seed):
    """A tree shaped like fontawesome-free's: svgs/{solid,regular,brands}
    with small SVG icons (one path of a few hundred to two thousand bytes),
    a few style sheets and web fonts. Returns the number of files."""
    rnd = random.Random(seed)
    shutil.rmtree(root, ignore_errors=True)
    words = ["arrow", "circle", "user", "file", "square", "chart", "cloud", "heart", "star",
             "bell", "book", "car", "code", "gear", "hand", "house", "image", "lock", "map",
             "music", "paper", "pen", "phone", "plane", "shield", "tag", "truck", "wifi"]
    count = 0
    for style, share in (("solid", 0.68), ("regular", 0.08), ("brands", 0.24)):
        d = os.path.join(root, "svgs", style)
        os.makedirs(d)
        for i in range(int(svgs * share)):
            name = f"{rnd.choice(words)}-{rnd.choice(words)}-{i}.svg"
            points = " ".join(f"{rnd.randint(0, 512)} {rnd.randint(0, 512)}"
                              for _ in range(rnd.randint(20, 250)))
            text = (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">'
                    f'<!-- Font Awesome Free 6 by @fontawesome -->'
                    f'<path d="M{points}z"/></svg>')
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
            count += 1
    os.makedirs(os.path.join(root, "css"))
    for name in ("all.css", "all.min.css", "fontawesome.css", "solid.css", "regular.css",
                 "brands.css"):
        rules = "".join(f".fa-{rnd.choice(words)}-{i}{{--fa:\"\\f{i:03x}\"}}\n"
                        for i in range(rnd.randint(200, 2000)))
        with open(os.path.join(root, "css", name), "w") as f:
            f.write(rules)
        count += 1
    os.makedirs(os.path.join(root, "webfonts"))
    for name in ("fa-solid-900.woff2", "fa-regular-400.woff2", "fa-brands-400.woff2",
                 "fa-solid-900.ttf", "fa-regular-400.ttf", "fa-brands-400.ttf"):
        random_file(os.path.join(root, "webfonts", name), rnd.randint(20000, 400000),
                    rnd.randint(0, 1 << 30))
        count += 1
    return count


def large_tree(root, count, mib):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for i in range(count):
        random_file(os.path.join(root, f"blob{i}.bin"), mib << 20, 10 + i)


def start_up_bytes(obj):
    """Bytes of what runs at start-up in an object: the initialisation
    functions (_GLOBAL__sub_I_... and the static initialisation function
    they call; at -O0 they lie in .text, at -O2 in .text.startup) and the
    tables that list them (.init_array, .ctors)."""
    total = 0
    symbols = subprocess.run(["nm", "-S", "--defined-only", obj], check=True,
                             capture_output=True, text=True).stdout
    for line in symbols.splitlines():
        f = line.split()
        if len(f) == 4 and ("_GLOBAL__sub_I" in f[3] or
                            "__static_initialization_and_destruction" in f[3]):
            total += int(f[1], 16)
    sections = subprocess.run(["objdump", "-h", obj], check=True, capture_output=True,
                              text=True).stdout
    for line in sections.splitlines():
        f = line.split()
        if len(f) >= 3 and f[1] in (".init_array", ".ctors"):
            total += int(f[2], 16)
    return total


def compile_cost(tools, pch_dir, kit_dir):
    """Compiles the generated source of each tree, made by each tool, with
    each compiler at -O0 and -O2. Returns the table's lines and whether g++
    -O2 stays within 1.3 times g++ -O0 on the small-file tree (None when
    that was not measured)."""
    svgs = int(setting("VORLEN_BENCH_COST_SVGS"))
    count, mib = (int(x) for x in setting("VORLEN_BENCH_COST_LARGE").split("x"))
    compilers = setting("VORLEN_BENCH_COST_CXX").split(",")
    print("6. compile cost: building the trees", file=sys.stderr)
    files = fontawesome_like_tree("fontawesome", svgs, 6)
    large_tree("large", count, mib)
    trees = [(f"fontawesome-like, {files:,} files", "fontawesome"),
             (f"{count} files of {mib} MiB", "large")]
    results = {}
    for label, tree in trees:
        for tool_name, tool in tools:
            out = f"{tree}_{tool_name}"
            run([tool, "-q", f"{out}.cpp", tree])
            text = os.path.getsize(f"{out}.cpp")
            for cxx in compilers:
                for level in ("-O0", "-O2"):
                    print(f"6. {label}: {tool_name} output, {cxx} {level}", file=sys.stderr)
                    r = run([cxx, "-std=c++17", level, "-c", "-I.", f"-I{pch_dir}", f"-I{kit_dir}",
                             f'-DGENERATED_HEADER="{out}.h"', f"{out}.cpp", "-o", f"{out}.o"])
                    results[(label, tool_name, cxx, level)] = (r, start_up_bytes(f"{out}.o"),
                                                               text)
                    fresh(f"{out}.o")
            fresh(f"{out}.cpp", f"{out}.h")
    shutil.rmtree("fontawesome", ignore_errors=True)
    shutil.rmtree("large", ignore_errors=True)

    def cell(key):
        if key not in results:
            return ""
        r, startup, _ = results[key]
        return f"{r.wall:.1f} s (cpu {r.cpu:.1f} s), {r.rss_kib / 1024:,.0f} MiB, {startup:,} B"

    lines = ["| tree | compiler | level | " + " | ".join(n for n, _ in tools) + " |",
             "|---|---|---|" + "---|" * len(tools)]
    for label, _ in trees:
        for cxx in compilers:
            for level in ("-O0", "-O2"):
                lines.append(f"| {label} | {cxx} | {level} | " +
                             " | ".join(cell((label, n, cxx, level)) for n, _ in tools) + " |")
    small = trees[0][0]
    met_target = None
    for cxx in compilers:
        o0, o2 = results.get((small, "after", cxx, "-O0")), results.get((small, "after", cxx, "-O2"))
        if not (o0 and o2):
            continue
        ratio = o2[0].cpu / o0[0].cpu
        line = f"- {cxx} -O2 / {cxx} -O0 on the small-file tree (cpu): {ratio:.2f}"
        if cxx.startswith("g++"):
            met_target = ratio <= 1.3
            line += f"; target ≤ 1.3: {met(met_target)}"
        lines.append(line)
    lines.append("- Each cell: wall time (cpu = user + system), peak resident memory "
                 "(/usr/bin/time) and start-up code in the object (the initialisation "
                 "functions and the .init_array and .ctors tables), one compile each: "
                 f"{', '.join(compilers)} -std=c++17 -c against tests/consumer/kit.")
    return lines, met_target


def main():
    args = dict(a.split("=", 1) for a in sys.argv[1:])
    vorlen = os.path.abspath(args["--vorlen"])
    kernel_bench = os.path.abspath(args["--kernel-bench"])
    pch_dir = os.path.abspath(args["--pch-dir"])
    kit_dir = os.path.abspath(args["--kit-dir"])
    parts = setting("VORLEN_BENCH_PARTS").split(",")
    runs = int(setting("VORLEN_BENCH_RUNS"))
    xxd_runs = int(setting("VORLEN_BENCH_XXD_RUNS"))
    here = os.getcwd()
    work = setting("VORLEN_BENCH_DIR") or tempfile.mkdtemp(prefix="vorlen-bench-")
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    rows = []
    notes = []
    load_before = load()
    kernel_rate = None
    print(f"working in {work}", file=sys.stderr)

    if "kernel" in parts:
        print("5. value-text kernels", file=sys.stderr)
        out = subprocess.run(
            [kernel_bench, "--benchmark_format=json", "--benchmark_repetitions=3",
             "--benchmark_report_aggregates_only=true"],
            check=True, capture_output=True, text=True).stdout
        results = {}
        for b in json.loads(out)["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            kernel, size, order = (int(x.split(":")[1]) for x in b["run_name"].split("/")[1:4])
            results[(kernel, size, order)] = b["bytes_per_second"] / 1e9
        names = {0: "scalar", 1: "ssse3", 2: "avx2", 3: "neon"}
        for kernel in sorted({k for k, _, _ in results}):
            cells = []
            for size, label in ((64 << 10, "64 KiB"), (2 << 20, "2 MiB")):
                le, be = results.get((kernel, size, 0)), results.get((kernel, size, 1))
                cells.append(f"{label}: {le:.2f} / {be:.2f} GB/s")
            slowest = min(v for (k, _, _), v in results.items() if k == kernel)
            goal = 1.0 if kernel == 0 else 4.0
            rows.append((f"kernel {names[kernel]} (input, little / big-endian)",
                         "; ".join(cells), "", "", "", f"≥ {goal:g} GB/s",
                         met(slowest >= goal)))
        best = max(k for k, _, _ in results)
        kernel_rate = results[(best, 2 << 20, 0)]
        notes.append(f"Kernel figures: CPU-time rates, median of 3 repetitions, in GB/s "
                     f"(10^9 bytes of input); write_value_text uses {names[best]}.")

    if "large" in parts:
        mib = int(setting("VORLEN_BENCH_BIG_MIB"))
        size = mib << 20
        print(f"1. one file of {mib} MiB", file=sys.stderr)
        random_file("big.bin", size, 1)
        warm("big.bin")
        run([vorlen, "-q", "big.cpp", "big.bin"])
        text = os.path.getsize("big.cpp")
        dd = ["dd", "if=/dev/zero", f"bs={WRITE_PIECE}", f"count={text}", "iflag=count_bytes",
              "status=none"]
        read_only = ["dd", "if=big.bin", "of=/dev/null", f"bs={READ_BLOCK}", "status=none"]
        to_file = interleaved([
            ("floor", lambda: fresh("floor.out"), dd + ["of=floor.out"], None),
            ("vorlen", lambda: fresh("big.cpp", "big.h"), [vorlen, "-q", "big.cpp", "big.bin"],
             None),
            ("read", None, read_only, None),
        ], runs)
        xxd_file = interleaved([("xxd", lambda: fresh("big.xxd.c"), ["xxd", "-i", "big.bin"],
                                 "big.xxd.c")], xxd_runs)["xxd"]
        fresh("floor.out", "big.xxd.c")
        to_null = interleaved([
            ("floor", None, dd + ["of=/dev/null"], None),
            ("vorlen", None, [vorlen, "-q", "-", "big.bin"], "/dev/null"),
        ], runs)
        xxd_null = interleaved([("xxd", None, ["xxd", "-i", "big.bin"], "/dev/null")],
                               xxd_runs)["xxd"]
        v, f, r = to_file["vorlen"], to_file["floor"], to_file["read"]
        rows.append((f"{mib} MiB into a file ({text / 1e6:,.0f} MB of text)",
                     f"{secs(v)}, {mbps(size, v.wall)}", secs(xxd_file), secs(f),
                     f"{v.wall / f.wall:.2f}× floor (fastest: {v.fastest / f.fastest:.2f}×, "
                     f"cpu: {v.cpu / f.cpu:.2f}×); "
                     f"xxd {xxd_file.wall / v.wall:.0f}× slower",
                     "≤ 1.3× floor, ≥ 20× faster than xxd",
                     met_runs(v.wall <= 1.3 * f.wall and xxd_file.wall >= 20 * v.wall,
                              v.fastest <= 1.3 * f.fastest and xxd_file.wall >= 20 * v.fastest)))
        # What no tool that reads its input before writing can go below:
        # the input's read plus the output's write.
        both, both_fastest = r.wall + f.wall, r.fastest + f.fastest
        rows.append((f"reading the {mib} MiB input alone (to /dev/null)", "", "", secs(r),
                     f"{r.wall / f.wall:.2f}× the write floor (fastest: "
                     f"{r.fastest / f.fastest:.2f}×); vorlen {v.wall / both:.2f}× read + write "
                     f"floors (fastest: {v.fastest / both_fastest:.2f}×)", "report", ""))
        v, f = to_null["vorlen"], to_null["floor"]
        rate = size / v.wall / 1e9
        ratio = ""
        if kernel_rate:
            ratio = (f"{rate / kernel_rate:.2f}× the kernel's rate (fastest: "
                     f"{size / v.fastest / 1e9 / kernel_rate:.2f}×)")
        rows.append((f"{mib} MiB into /dev/null", f"{secs(v)}, {mbps(size, v.wall)}",
                     secs(xxd_null), secs(f),
                     "; ".join(x for x in (ratio, f"xxd {xxd_null.wall / v.wall:.0f}× slower")
                               if x), "report", ""))
        notes.append(f"Large file: {runs} runs each of vorlen, the floor and the read, "
                     f"interleaved, {xxd_runs} of xxd -i; outputs removed and every dirty page "
                     f"written back (sync) before each run into a file. Floor: dd if=/dev/zero "
                     f"bs={WRITE_PIECE} (the tool's largest write) writing the {text:,} bytes "
                     f"of the tool's DST.cpp. Read: dd bs={READ_BLOCK} (the tool's read size) "
                     f"of the input, from the page cache as the tool reads it.")
        fresh("big.cpp", "big.h", "-h", "big.bin")

    if "small" in parts:
        count = int(setting("VORLEN_BENCH_FILES"))
        lo, hi = (int(x) for x in setting("VORLEN_BENCH_FILE_KIB").split("-"))
        print(f"2. {count} files of {lo} to {hi} KiB", file=sys.stderr)
        rnd = random.Random(2)
        total = 0
        shutil.rmtree("tree", ignore_errors=True)
        for i in range(count):
            d = os.path.join("tree", f"d{i // 100:03d}")
            if i % 100 == 0:
                os.makedirs(d)
            n = rnd.randint(lo << 10, hi << 10)
            total += n
            with open(os.path.join(d, f"f{i % 100:02d}.bin"), "wb") as f:
                f.write(rnd.randbytes(n))
        os.sync()
        run([vorlen, "-q", "small.cpp", "tree"])  # the tree's pages in the cache
        s = interleaved([
            ("quiet", lambda: fresh("small.cpp", "small.h"), [vorlen, "-q", "small.cpp", "tree"],
             None),
            ("listing", lambda: fresh("small.cpp", "small.h"), [vorlen, "small.cpp", "tree"],
             "/dev/null"),
        ], runs)
        xxd = interleaved([("xxd", lambda: fresh("small.xxd.c"),
                            "find tree -type f | sort | xargs -n 1 xxd -i", "small.xxd.c")],
                          xxd_runs)
        q, l, x = s["quiet"], s["listing"], xxd["xxd"]
        rows.append((f"{count:,} files of {lo}-{hi} KiB ({total / 1e6:.0f} MB), -q",
                     f"{secs(q)}, {count / q.wall:,.0f} files/s (fastest "
                     f"{count / q.fastest:,.0f})",
                     f"{secs(x)}, {count / x.wall:,.0f} files/s", "",
                     f"xxd {x.wall / q.wall:.0f}× slower", "≥ 20,000 files/s",
                     met_runs(count / q.wall >= 20000, count / q.fastest >= 20000)))
        rows.append((f"the same with the listing (to /dev/null)",
                     f"{secs(l)}, {count / l.wall:,.0f} files/s", "", "", "", "", ""))
        notes.append("Small files: outputs into files; xxd -i runs once per file "
                     "(find | sort | xargs -n 1 xxd -i), as it takes one file at a time.")
        fresh("small.cpp", "small.h", "small.xxd.c")
        shutil.rmtree("tree", ignore_errors=True)

    if "memory" in parts:
        for mib in (int(x) for x in setting("VORLEN_BENCH_MEMORY_MIB").split(",")):
            print(f"3. peak memory, {mib} MiB", file=sys.stderr)
            random_file("mem.bin", mib << 20, 3)
            r = run([vorlen, "-q", "-", "mem.bin"], stdout="/dev/null")
            rows.append((f"peak resident memory, {mib:,} MiB in", f"{r.rss_kib / 1024:.1f} MiB",
                         "", "", f"{r.wall:.2f} s", "≤ 20 MiB", met(r.rss_kib <= 20 * 1024)))
            fresh("mem.bin", "-h")
        notes.append("Peak resident memory: maximum resident set size of the process "
                     "(/usr/bin/time), DST.cpp to /dev/null.")

    if "compile" in parts:
        mib = int(setting("VORLEN_BENCH_COMPILE_MIB"))
        cxx = setting("VORLEN_BENCH_CXX")
        print(f"4. {cxx} -c on the text of {mib} MiB", file=sys.stderr)
        random_file("data.bin", mib << 20, 4)
        run([vorlen, "-q", "data.cpp", "data.bin"])
        run(["xxd", "-i", "data.bin"], stdout="data_xxd.cpp")
        v = run([cxx, "-c", "-I.", f"-I{pch_dir}", f"-I{kit_dir}", '-DGENERATED_HEADER="data.h"',
                 "data.cpp", "-o", "data.o"])
        x = run([cxx, "-c", "data_xxd.cpp", "-o", "data_xxd.o"])
        rows.append((f"{cxx} -c on the text of {mib} MiB",
                     f"{v.wall:.1f} s, {v.rss_kib / 1024:,.0f} MiB",
                     f"{x.wall:.1f} s, {x.rss_kib / 1024:,.0f} MiB", "",
                     f"xxd's output {x.wall / v.wall:.1f}× the time, "
                     f"{x.rss_kib / v.rss_kib:.1f}× the memory", "report", ""))
        fresh("data.bin", "data.cpp", "data.h", "data_xxd.cpp", "data.o", "data_xxd.o")

    cost_lines = []
    if "cost" in parts:
        tools = [("after", vorlen)]
        before = setting("VORLEN_BENCH_BEFORE")
        if before:
            tools.insert(0, ("before", os.path.abspath(os.path.join(here, before))))
        cost_lines, _ = compile_cost(tools, pch_dir, kit_dir)

    print(f"\nRun of {time.strftime('%Y-%m-%d %H:%M')}; {machine()}; "
          f"load average {load_before} before, {load()} after\n")
    if rows:
        print("vorlen against xxd -i\n")
        print("| measurement | vorlen | xxd -i | floor | ratio | target | met |")
        print("|---|---|---|---|---|---|---|")
        for r in rows:
            print("| " + " | ".join(r) + " |")
        print()
        for n in notes:
            print(f"- {n}")
        print("- Times: wall clock, median of the runs (and the fastest run); cpu = median user "
              "+ system time of the process. Ratios and rates are from the medians.")
    if cost_lines:
        print("\nCompile cost of the generated code\n")
        for line in cost_lines:
            print(line)
    if not setting("VORLEN_BENCH_DIR"):
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
