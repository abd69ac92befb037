#!/usr/bin/env python3
"""From a front-end bundle to a linked program: the data as C++ text, as a
data object, as xxd -i output and as ld -r -b binary, on this machine, in
one run.

Builds a synthetic tree shaped like monaco-editor's npm bundle (about 80 MB
in about 2,000 files under about 600 directories: many small scripts and
style sheets, a few scripts and source maps of megabytes, fonts and images)
and times, for each way of embedding it, every step from the tree to a
linked executable:

  text g++      vorlen, g++ -O0 -c on DST.cpp, link
  text clang++  vorlen, clang++ -O0 -c on DST.cpp, link
  object g++    vorlen --data-object, g++ -O0 -c on the records (DST.cpp),
                link with DST.o
  xxd g++       xxd -i on every file into one source, g++ -O0 -c, link
  floor         ld -r -b binary on every file, link

with the peak resident memory of each step, then the rebuild of the object
mode after one asset is edited: vorlen, the records compiled again, the
link. Prints a Markdown table of the pipelines and one of the targets.

bench/objects builds the tool and starts this. Sizes and repetitions come
from the environment (see SETTINGS); wall times are medians of the runs.
"""

import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The helpers of bench/tool_bench.py, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
from tool_bench import Run, load, machine, met, run  # noqa: E402

SETTINGS = {
    "VORLEN_BENCH_BUNDLE_MB": ("80", "size of the synthetic bundle, in MB (10^6 bytes)"),
    "VORLEN_BENCH_BUNDLE_FILES": ("2000", "files in it"),
    "VORLEN_BENCH_BUNDLE_DIRS": ("600", "directories in it"),
    "VORLEN_BENCH_RUNS": ("5", "runs of the fast pipelines and of the rebuild (median shown)"),
    "VORLEN_BENCH_SLOW_RUNS": ("1", "runs of the text and xxd pipelines (slow)"),
    "VORLEN_BENCH_PIPELINES": ("text-g++,text-clang++,object-g++,xxd-g++,floor",
                               "what to measure"),
    "VORLEN_BENCH_DIR": ("", "where the tree and the outputs go (default: a new temporary folder)"),
}

SLOW = ("text-g++", "text-clang++", "xxd-g++")

# What a program that embeds the bundle does with it: every record's bytes
# are read, so that the program proves the data is there and whole.
CONSUMER = r"""#include "pch.h"

#include <cstdio>

int main() {
    ko_res::sort_all();
    unsigned long long files = 0, bytes = 0, sum = 0;
    for (size_t i = 0; i < ko_res::bundle::all_length; ++i) {
        const ko_resource* r = ko_res::bundle::all[i];
        ++files;
        bytes += r->size;
        for (uint32_t k = 0; k < r->size; ++k)
            sum += static_cast<unsigned char>(r->data[k]);
    }
    std::printf("%llu %llu %llu\n", files, bytes, sum);
    return 0;
}
"""

# The program of the pipelines without records: xxd -i's arrays and ld's
# symbols are linked in and not looked at.
BARE = "int main() { return 0; }\n"


def setting(name):
    return os.environ.get(name, SETTINGS[name][0])


def object_format():
    machine_name = platform.machine()
    if machine_name in ("x86_64", "AMD64"):
        return "elf64-x86-64"
    if machine_name in ("aarch64", "arm64"):
        return "elf64-aarch64"
    sys.exit(f"no data object format for this machine ({machine_name})")


# --------------------------------------------------------------- the tree

WORDS = ["function", "return", "const", "let", "var", "if", "else", "this", "new", "export",
         "import", "from", "class", "extends", "editor", "model", "range", "position", "token",
         "language", "monaco", "services", "worker", "options", "event", "dispose", "value",
         "length", "true", "false", "null", "undefined", "=>", "{", "}", "(", ")", ";", ",",
         "=", "===", ".", "[", "]", "0", "1", "\n", "\n  ", "'use strict'", "/* */"]

TEXT_KINDS = [(".js", 0.55), (".d.ts", 0.1), (".css", 0.08), (".json", 0.04), (".map", 0.1),
              (".html", 0.03)]
BINARY_KINDS = [(".ttf", 0.04), (".png", 0.04), (".woff2", 0.02)]


def text_pool(rnd, size):
    """Script-like text to cut the text files from: words, operators and
    line breaks of a bundled script."""
    parts, n = [], 0
    while n < size:
        chunk = " ".join(rnd.choices(WORDS, k=4096)).encode()
        parts.append(chunk)
        n += len(chunk)
    return b"".join(parts)[:size]


def bundle_sizes(rnd, files, total):
    """File sizes spread as in a bundle: most a few kilobytes, some tens or
    hundreds, a few megabytes (the editor's main script, the language
    workers, their source maps), summing to total."""
    raw = [min(max(rnd.lognormvariate(8.6, 1.9), 40), 4e7) for _ in range(files)]
    scale = total / sum(raw)
    sizes = [max(int(s * scale), 1) for s in raw]
    sizes[0] = 0  # one empty file, as bundles have
    sizes[-1] += total - sum(sizes)
    return sizes


def bundle_tree(root, total, files, dirs, seed):
    """The synthetic bundle under root/bundle. Returns (files, directories,
    bytes, the path below root/bundle of a text file of a few kilobytes to
    edit)."""
    rnd = random.Random(seed)
    shutil.rmtree(root, ignore_errors=True)
    top = os.path.join(root, "bundle")
    directories = [top]
    for name in ("esm", "min", "min-maps", "dev"):
        directories.append(os.path.join(top, name))
    while len(directories) < dirs:
        parent = rnd.choice(directories[1:])
        if parent.count(os.sep) - top.count(os.sep) >= 7:
            continue
        directories.append(os.path.join(parent, f"{rnd.choice(WORDS[:24])}{len(directories)}"))
    for d in directories:
        os.makedirs(d, exist_ok=True)
    pool = text_pool(rnd, 4 << 20)
    kinds = TEXT_KINDS + BINARY_KINDS
    edit = None
    for i, size in enumerate(bundle_sizes(rnd, files, total)):
        ext = rnd.choices([k for k, _ in kinds], weights=[w for _, w in kinds])[0]
        path = os.path.join(rnd.choice(directories), f"f{i}{ext}")
        with open(path, "wb") as f:
            if ext in (e for e, _ in BINARY_KINDS):
                f.write(rnd.randbytes(size))
            else:
                while size > 0:
                    at = rnd.randrange(len(pool) - min(size, len(pool)) + 1)
                    piece = pool[at:at + size]
                    f.write(piece)
                    size -= len(piece)
        if edit is None and ext == ".js" and 2000 <= os.path.getsize(path) <= 20000:
            edit = os.path.relpath(path, top)
    return files, len(directories), total, edit


# ------------------------------------------------------------- pipelines


class Pipeline:
    """The steps of one way from the tree to a program, each a command."""

    def __init__(self, name, steps, outputs, program):
        self.name, self.steps, self.outputs, self.program = name, steps, outputs, program


class Timed:
    """The runs of one pipeline: each a list of Run, one a step."""

    def __init__(self, steps):
        self.step_names = steps
        self.runs = []

    def wall(self, runs=None):
        return statistics.median(sum(r.wall for r in rs) for rs in (runs or self.runs))

    @property
    def fastest(self):
        return min(sum(r.wall for r in rs) for rs in self.runs)

    @property
    def cpu(self):
        return statistics.median(sum(r.cpu for r in rs) for rs in self.runs)

    @property
    def rss_mib(self):
        return max(r.rss_kib for rs in self.runs for r in rs) / 1024

    def step_wall(self, i):
        return statistics.median(rs[i].wall for rs in self.runs)

    def step_cpu(self, i):
        return statistics.median(rs[i].cpu for rs in self.runs)

    def step_rss_mib(self, i):
        return max(rs[i].rss_kib for rs in self.runs) / 1024


def remove(*paths):
    for p in paths:
        if os.path.exists(p):
            os.remove(p)


def run_steps(steps):
    results = []
    for _, cmd, stdout in steps:
        results.append(run(cmd, stdout=stdout))
    return results


def pipelines(vorlen, fmt, kit, cxx_flags):
    vorlen_text = [vorlen, "-q", "text.cpp", "bundle"]
    vorlen_object = [vorlen, f"--data-object={fmt}", "-q", "obj.cpp", "bundle"]

    def compile_generated(cxx, stem, obj):
        return [cxx] + cxx_flags + ["-O0", "-c", f"-I{kit}", f'-DGENERATED_HEADER="{stem}.h"',
                                    f"{stem}.cpp", "-o", obj]

    def link(cxx, objects, program):
        return [cxx] + objects + ["-o", program]

    return {
        "text-g++": Pipeline("text-g++", [
            ("vorlen", vorlen_text, None),
            ("g++ -O0 -c", compile_generated("g++", "text", "text.cpp.o"), None),
            ("link", link("g++", ["main_text.o", "text.cpp.o"], "app_text"), None),
        ], ["text.cpp", "text.h", "text.cpp.o", "app_text"], "app_text"),
        "text-clang++": Pipeline("text-clang++", [
            ("vorlen", vorlen_text, None),
            ("clang++ -O0 -c", compile_generated("clang++", "text", "text.cpp.o"), None),
            ("link", link("clang++", ["main_text.o", "text.cpp.o"], "app_text"), None),
        ], ["text.cpp", "text.h", "text.cpp.o", "app_text"], "app_text"),
        # The records compile into obj.cpp.o, as CMake names it: g++ -c
        # obj.cpp alone would write obj.o, the data object's own name.
        "object-g++": Pipeline("object-g++", [
            ("vorlen --data-object", vorlen_object, None),
            ("g++ -O0 -c (records)", compile_generated("g++", "obj", "obj.cpp.o"), None),
            ("link", link("g++", ["main_obj.o", "obj.cpp.o", "obj.o"], "app_obj"), None),
        ], ["obj.cpp", "obj.h", "obj.o", "obj.cpp.o", "app_obj"], "app_obj"),
        "xxd-g++": Pipeline("xxd-g++", [
            ("xxd -i", "find bundle -type f | sort | xargs -n 1 xxd -i", "xxd.cpp"),
            ("g++ -O0 -c", ["g++"] + cxx_flags + ["-O0", "-c", "xxd.cpp", "-o", "xxd.o"], None),
            ("link", link("g++", ["bare.o", "xxd.o"], "app_xxd"), None),
        ], ["xxd.cpp", "xxd.o", "app_xxd"], "app_xxd"),
        "floor": Pipeline("floor", [
            ("ld -r -b binary", "find bundle -type f | sort | "
             "xargs ld -r -b binary -z noexecstack -o floor.o", None),
            ("link", link("g++", ["bare.o", "floor.o"], "app_floor"), None),
        ], ["floor.o", "app_floor"], "app_floor"),
    }


def check_program(program, files, total):
    """The program of a vorlen pipeline reads every record: as many files
    and bytes as the tree holds. The others must hold the bytes."""
    if program in ("app_text", "app_obj"):
        out = subprocess.run([os.path.abspath(program)], check=True, capture_output=True,
                             text=True).stdout.split()
        if (int(out[0]), int(out[1])) != (files, total):
            sys.exit(f"{program} found {out[0]} files of {out[1]} bytes, "
                     f"not {files} of {total}")
    elif os.path.getsize(program) < total:
        sys.exit(f"{program} is smaller than the data it should hold")


def rebuild(vorlen_cmd, compile_cmd, link_cmd, asset, runs):
    """Edits the asset (a line more) and builds as a build tool would: the
    tool runs, the records compile again only when the tool replaced
    DST.cpp (it keeps an unchanged one), and the program is linked.
    Returns the Timed runs and how many of them compiled the records."""
    timed = Timed(["vorlen --data-object", "g++ -O0 -c (records)", "link"])
    compiled = 0
    for i in range(runs):
        with open(asset, "ab") as f:
            f.write(f"\n// edit {i}\n".encode())
        os.sync()
        before = os.stat("obj.cpp").st_mtime_ns
        steps = [run(vorlen_cmd)]
        if os.stat("obj.cpp").st_mtime_ns != before:
            steps.append(run(compile_cmd))
            compiled += 1
        else:
            steps.append(Run(0.0, 0.0, 0))
        steps.append(run(link_cmd))
        timed.runs.append(steps)
    timed.compiled = compiled
    return timed, compiled


def main():
    args = dict(a.split("=", 1) for a in sys.argv[1:])
    vorlen = os.path.abspath(args["--vorlen"])
    kit = os.path.abspath(args["--pch-dir"])
    kit_include = os.path.abspath(args["--kit-dir"])
    cxx_flags = ["-std=c++17", f"-I{kit_include}", "-I."]
    fmt = object_format()
    wanted = setting("VORLEN_BENCH_PIPELINES").split(",")
    runs = int(setting("VORLEN_BENCH_RUNS"))
    slow_runs = int(setting("VORLEN_BENCH_SLOW_RUNS"))
    total = int(float(setting("VORLEN_BENCH_BUNDLE_MB")) * 1e6)
    work = setting("VORLEN_BENCH_DIR") or tempfile.mkdtemp(prefix="vorlen-objects-")
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    print(f"working in {work}", file=sys.stderr)
    load_before = load()

    print("building the bundle", file=sys.stderr)
    files, dirs, total, asset = bundle_tree(".", total, int(setting("VORLEN_BENCH_BUNDLE_FILES")),
                                            int(setting("VORLEN_BENCH_BUNDLE_DIRS")), 15)
    shutil.rmtree("bundle_src", ignore_errors=True)
    os.rename("bundle", "bundle_src")
    with open("consumer.cpp", "w") as f:
        f.write(CONSUMER)
    with open("bare.cpp", "w") as f:
        f.write(BARE)
    run(["g++", "-c", "bare.cpp", "-o", "bare.o"])

    # The program's own code includes the generated header: compiled once
    # against a first run of each mode, and not part of the timed steps.
    shutil.copytree("bundle_src", "bundle", copy_function=os.link)
    for stem, mode in (("text", []), ("obj", [f"--data-object={fmt}"])):
        run([vorlen] + mode + ["-q", f"{stem}.cpp", "bundle"])
        run(["g++"] + cxx_flags + ["-O0", "-c", f"-I{kit}", f'-DGENERATED_HEADER="{stem}.h"',
                                   "consumer.cpp", "-o", f"main_{stem}.o"])
    all_pipelines = pipelines(vorlen, fmt, kit, cxx_flags)
    results = {name: Timed([s for s, _, _ in all_pipelines[name].steps]) for name in wanted}

    def one_run(name, i):
        p = all_pipelines[name]
        print(f"{name}, run {i + 1}", file=sys.stderr)
        # The tree as it was made, every output gone, every page written.
        shutil.rmtree("bundle", ignore_errors=True)
        shutil.copytree("bundle_src", "bundle", copy_function=os.link)
        remove(*p.outputs)
        os.sync()
        results[name].runs.append(run_steps(p.steps))

    # The slow pipelines one after the other, then the fast ones in turn,
    # round after round, so that changes in the machine's load fall on
    # them alike.
    for name in (n for n in wanted if n in SLOW):
        for i in range(slow_runs):
            one_run(name, i)
        check_program(all_pipelines[name].program, files, total)
    fast = [n for n in wanted if n not in SLOW]
    for i in range(runs):
        for name in fast:
            one_run(name, i)
    for name in fast:
        check_program(all_pipelines[name].program, files, total)
    for name in wanted:
        p = all_pipelines[name]
        if name == "object-g++":
            print("object-g++, rebuilds after one edit", file=sys.stderr)
            vorlen_cmd, compile_cmd, link_cmd = (cmd for _, cmd, _ in p.steps)
            # The tree's files are links to the pristine copy's: the edited
            # one becomes a file of its own first.
            edited = os.path.join("bundle", asset)
            with open(edited, "rb") as f:
                data = f.read()
            os.remove(edited)
            with open(edited, "wb") as f:
                f.write(data)
            os.utime(edited, ns=(os.stat(os.path.join("bundle_src", asset)).st_mtime_ns,) * 2)
            results["rebuild"], compiled = rebuild(vorlen_cmd, compile_cmd, link_cmd, edited,
                                                   runs)
            check_program(p.program, files, total + os.path.getsize(edited) - len(data))
        remove(*p.outputs)
    shutil.rmtree("bundle", ignore_errors=True)

    print(f"\nRun of {time.strftime('%Y-%m-%d %H:%M')}; {machine()}; "
          f"load average {load_before} before, {load()} after\n")
    print(f"From a bundle of {total / 1e6:.0f} MB in {files:,} files under {dirs} directories "
          f"to a linked program; data object format {fmt}\n")
    print("| pipeline | wall | cpu | peak memory | steps: wall (cpu), peak memory |")
    print("|---|---|---|---|---|")
    for name, t in results.items():
        label = "object g++: rebuild after one edit" if name == "rebuild" else name
        steps = "; ".join(f"{s} {t.step_wall(i):.2f} s (cpu {t.step_cpu(i):.2f} s), "
                          f"{t.step_rss_mib(i):,.0f} MiB" for i, s in enumerate(t.step_names))
        wall = f"{t.wall():.2f} s"
        if len(t.runs) > 1:
            wall += f", fastest {t.fastest:.2f} s"
        print(f"| {label} | {wall} | {t.cpu:.2f} s | {t.rss_mib:,.0f} MiB | {steps} |")

    print()
    targets = []
    obj, floor, text = results.get("object-g++"), results.get("floor"), results.get("text-g++")
    if obj and floor:
        # The bound by the medians, by the fastest runs and by cpu time.
        views = [(obj.wall(), floor.wall(), obj.step_wall(1)),
                 (obj.fastest, floor.fastest, min(rs[1].wall for rs in obj.runs)),
                 (obj.cpu, floor.cpu, obj.step_cpu(1))]
        figures = [f"{o:.2f} s against 2 × {f:.2f} + {r:.2f} = {2 * f + r:.2f} s"
                   for o, f, r in views]
        oks = [o <= 2 * f + r for o, f, r in views]
        targets.append(("object g++ within 2× the floor + the records' compile",
                        f"{figures[0]} (fastest: {figures[1]}; cpu: {figures[2]})",
                        f"median: {met(oks[0])}; fastest: {met(oks[1])}; cpu: {met(oks[2])}"))
    if obj and text:
        ratios = [text.wall() / obj.wall(), text.fastest / obj.fastest, text.cpu / obj.cpu]
        targets.append(("object g++ ≥ 30× faster than text g++",
                        f"{ratios[0]:.0f}× ({text.wall():.1f} s against {obj.wall():.2f} s; "
                        f"fastest: {ratios[1]:.0f}×; cpu: {ratios[2]:.0f}×, {text.cpu:.1f} s "
                        f"against {obj.cpu:.2f} s)",
                        f"median: {met(ratios[0] >= 30)}; fastest: {met(ratios[1] >= 30)}; "
                        f"cpu: {met(ratios[2] >= 30)}"))
    if obj:
        peak = max(obj.rss_mib, results["rebuild"].rss_mib)
        targets.append(("object g++: peak memory < 200 MiB, every step and the rebuild",
                        f"{peak:,.0f} MiB", met(peak < 200)))
    if targets:
        print("| target | figures | met |")
        print("|---|---|---|")
        for t in targets:
            print("| " + " | ".join(t) + " |")
        print()
    print(f"- Each pipeline from the tree to a linked program; the program's own code "
          f"(main.o, which reads every record's bytes) is compiled beforehand and not timed. "
          f"Runs: {runs} of the object mode, the floor and the rebuild, {slow_runs} of the "
          f"others; wall time the median of the runs' sums, cpu = user + system, peak memory "
          f"the largest resident set of any step (/usr/bin/time, the compiler's and the "
          f"linker's own processes included).")
    if "rebuild" in results:
        r = results["rebuild"]
        print(f"- Rebuild: one {os.path.getsize(os.path.join('bundle_src', asset)):,}-byte script edited (a line more) before "
              f"each run; the records compiled again in {r.compiled} of {runs} runs (the record "
              f"holds the size and the date). In text mode the same edit compiles the whole "
              f"DST.cpp again: the text pipeline's compile step.")
    if not setting("VORLEN_BENCH_DIR"):
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
