#!/usr/bin/env python3
"""Precompressed siblings on a synthetic front end, on this machine, in one run.

Builds a text-heavy front end (JavaScript, CSS, JSON, SVG, HTML and source
maps, with some images and fonts) of a few MB, and prints Markdown tables:
  1. the bytes a browser fetches for it: every file as it is, with the gzip
     siblings (a browser that accepts only gzip) and with both (one that
     accepts br), for the text files and for the whole tree;
  2. vorlen's generation time (median of runs) and peak resident memory
     with no codec, gzip, and gzip plus brotli at the defaults, and xxd -i
     over the same files;
  3. the levels around the defaults: time and bytes of each;
  4. the cost in the program: the data object's size, and g++ -c on the
     generated source, without and with siblings;
  5. one large text file through brotli: peak memory stays that of the
     codecs' fixed block, whatever the file's size.

bench/precompress builds what this needs and starts it.
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = {
    "VORLEN_BENCH_SITE_MIB": ("4", "size of the synthetic front end"),
    "VORLEN_BENCH_RUNS": ("3", "runs of each vorlen command (median shown)"),
    "VORLEN_BENCH_LARGE_MIB": ("32", "the one large file of the memory row"),
    "VORLEN_BENCH_CXX": ("g++", "compiler of the compile row"),
}


def setting(name):
    return os.environ.get(name, SETTINGS[name][0])


WORDS = ("function return const let var this that value index length array object string "
         "number element render update state props children component module export import "
         "default class extends constructor super async await promise resolve reject then "
         "catch error message event handler listener window document query selector style "
         "width height margin padding border color background display flex grid position "
         "absolute relative top left right bottom transform transition opacity visible "
         "hidden button input form label option select table row column cell header footer "
         "section article nav main aside icon image source target href data name type id").split()


def identifier(rng):
    return rng.choice(WORDS) + rng.choice(WORDS).capitalize() + str(rng.randrange(100))


def javascript(rng, size):
    out = []
    n = 0
    while n < size:
        f = identifier(rng)
        args = ", ".join(identifier(rng) for _ in range(rng.randrange(1, 4)))
        body = "".join(
            f"  const {identifier(rng)} = {identifier(rng)}.{rng.choice(WORDS)}"
            f"({identifier(rng)}, {rng.randrange(1000)});\n" for _ in range(rng.randrange(2, 8)))
        line = f"export function {f}({args}) {{\n{body}  return {identifier(rng)};\n}}\n"
        out.append(line)
        n += len(line)
    return "".join(out)


def css(rng, size):
    out = []
    n = 0
    while n < size:
        props = "".join(f"  {rng.choice(WORDS)}-{rng.choice(WORDS)}: {rng.randrange(64)}px;\n"
                        for _ in range(rng.randrange(2, 7)))
        line = f".{identifier(rng)} .{identifier(rng)} {{\n{props}}}\n"
        out.append(line)
        n += len(line)
    return "".join(out)


def json_text(rng, size):
    out = ["["]
    n = 1
    while n < size:
        item = ('{"%s": "%s", "%s": %d, "%s": [%s]},\n' %
                (rng.choice(WORDS), identifier(rng), rng.choice(WORDS), rng.randrange(10**6),
                 rng.choice(WORDS), ", ".join(str(rng.randrange(1000)) for _ in range(6))))
        out.append(item)
        n += len(item)
    out.append("{}]\n")
    return "".join(out)


def svg(rng, size):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">']
    n = len(out[0])
    while n < size:
        pts = " ".join(f"{rng.randrange(512)} {rng.randrange(512)}" for _ in range(8))
        line = f'<path d="M{pts}Z" fill="#{rng.randrange(16**6):06x}"/>\n'
        out.append(line)
        n += len(line)
    out.append("</svg>\n")
    return "".join(out)


def source_map(rng, size):
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    segs = []
    n = 0
    while n < size:
        seg = "".join(rng.choice(chars[:40]) for _ in range(rng.randrange(4, 8)))
        segs.append(seg)
        n += len(seg) + 1
    return '{"version":3,"sources":["app.js"],"mappings":"' + ",".join(segs) + '"}\n'


def html(rng, size):
    out = ["<!doctype html><html><head><title>site</title></head><body>\n"]
    n = len(out[0])
    while n < size:
        line = (f'<div class="{identifier(rng)}"><a href="/{rng.choice(WORDS)}/'
                f'{identifier(rng)}.html">{" ".join(rng.choice(WORDS) for _ in range(6))}'
                f"</a></div>\n")
        out.append(line)
        n += len(line)
    return "".join(out) + "</body></html>\n"


# Share of the site's bytes by kind, with the extension and the maker.
KINDS = [
    (0.40, "js", javascript),
    (0.12, "css", css),
    (0.08, "json", json_text),
    (0.06, "svg", svg),
    (0.12, "map", source_map),
    (0.04, "html", html),
    (0.12, "png", None),
    (0.06, "woff2", None),
]
TEXT_EXTENSIONS = {"js", "css", "json", "svg", "map", "html"}


def make_site(root, total):
    rng = random.Random(17)
    files = []
    for share, ext, maker in KINDS:
        budget = int(total * share)
        i = 0
        while budget > 0:
            size = min(budget, rng.randrange(2_000, 400_000))
            sub = {"js": "js", "css": "css", "map": "js", "png": "img", "woff2": "fonts"}.get(
                ext, "")
            path = os.path.join(root, "site", sub, f"{ext}{i}.{ext}")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = maker(rng, size).encode() if maker else rng.randbytes(size)
            with open(path, "wb") as f:
                f.write(data)
            files.append((path, ext, len(data)))
            budget -= len(data)
            i += 1
    return files


def run_measured(cmd, cwd):
    """Wall time and peak resident memory (KiB) of one command. The memory
    comes from GNU time, a small parent: a child forked from this script
    would be charged the script's own pages."""
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {' '.join(cmd)}\n{err}")
    return elapsed, int(err.strip().splitlines()[-1])


def vorlen_run(vorlen, cwd, options, runs, target="out.cpp"):
    times, peak = [], 0
    for _ in range(runs):
        t, rss = run_measured([vorlen, *options, "-q", target, "site"], cwd)
        times.append(t)
        peak = max(peak, rss)
    return statistics.median(times), peak


def served_bytes(cwd, files, codings):
    """Bytes fetched for the text files and for all, taking the first sibling
    of codings that exists (as a server negotiating them would)."""
    text = total = 0
    for path, ext, size in files:
        best = size
        for suffix in codings:
            if os.path.exists(path + suffix):
                best = min(best, os.path.getsize(path + suffix))
                break
        total += best
        if ext in TEXT_EXTENSIONS:
            text += best
    return text, total


def write_siblings_from(cwd, cpp_name):
    """Writes each sibling the tool embedded as a file of its size beside its
    original (the bytes do not matter, only what is served)."""
    made = [p for p in sibling_sizes(os.path.join(cwd, cpp_name)).items()
            if p[0].endswith((".gz", ".br"))]
    for path, size in made:
        with open(os.path.join(cwd, path), "wb") as f:
            f.write(b"\0" * size)
    return [path for path, _ in made]


def sibling_sizes(cpp_path):
    """Exact sizes from the records: the first number after each record's
    encoding line, keyed by the record's path array."""
    with open(cpp_path, encoding="latin-1") as f:
        text = f.read()
    out = {}
    at = text.find("namespace ko_res\n{")
    while True:
        at = text.find("ko_res_data::ko_res_path::", at)
        if at < 0:
            return out
        name_end = text.find(",", at)
        label = text[at + len("ko_res_data::ko_res_path::"):name_end]
        enc = text.find("TXT_ENCODING_", name_end)
        line = text.find("\n", enc) + 1
        size = int(text[line:text.find(",", line)].strip())
        path_at = text.find(f"static const char {label}[] = \"/")
        if path_at >= 0:
            p0 = path_at + len(f"static const char {label}[] = \"/")
            out[text[p0:text.find('"', p0)]] = size
        at = text.find("};", enc)


def remove_siblings(cwd, paths):
    for p in paths:
        os.remove(os.path.join(cwd, p))


def main():
    vorlen = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--vorlen=")),
                  "build/bench/vorlen")
    pch_dir = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--pch-dir=")),
                   "tests/consumer/kit")
    kit_dir = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--kit-dir=")),
                   "include")
    vorlen = os.path.abspath(vorlen)
    runs = int(setting("VORLEN_BENCH_RUNS"))
    site_mib = float(setting("VORLEN_BENCH_SITE_MIB"))
    with tempfile.TemporaryDirectory() as cwd:
        files = make_site(cwd, int(site_mib * 1024 * 1024))
        text_files = [f for f in files if f[1] in TEXT_EXTENSIONS]
        total = sum(f[2] for f in files)
        text_total = sum(f[2] for f in text_files)
        print(f"Synthetic front end: {len(files)} files, {total / 1e6:.2f} MB, of which "
              f"{len(text_files)} text files, {text_total / 1e6:.2f} MB\n")

        # 2. generation: none, gzip, gzip+br at the defaults; xxd -i.
        rows = []
        modes = [("none", []), ("gzip", ["--precompress=gzip"]),
                 ("gzip,br", ["--precompress=gzip,br"])]
        for label, options in modes:
            t, rss = vorlen_run(vorlen, cwd, options, runs, f"{label.replace(',', '_')}.cpp")
            rows.append((label, t, rss))
        start = time.perf_counter()
        for path, _, _ in files:
            subprocess.run(["xxd", "-i", path], stdout=subprocess.DEVNULL, check=True)
        xxd = time.perf_counter() - start

        # 1. bytes served, from the siblings the tool made.
        made = write_siblings_from(cwd, "gzip_br.cpp")
        identity = served_bytes(cwd, files, [])
        gzip_only = served_bytes(cwd, files, [".gz"])
        with_br = served_bytes(cwd, files, [".br", ".gz"])
        remove_siblings(cwd, made)
        print("| fetched by a browser | text files | whole tree | text: times fewer |")
        print("|---|---|---|---|")
        for label, (text, whole) in [("no siblings", identity), ("gzip siblings", gzip_only),
                                     ("gzip and br siblings", with_br)]:
            print(f"| {label} | {text:,} | {whole:,} | {identity[0] / text:.2f} |")
        print()

        print("| generation (defaults) | median s | MB/s of input | peak RSS MiB | "
              "xxd -i / vorlen |")
        print("|---|---|---|---|---|")
        for label, t, rss in rows:
            print(f"| vorlen, {label} | {t:.3f} | {total / t / 1e6:.1f} | {rss / 1024:.1f} | "
                  f"{xxd / t:.1f} |")
        print(f"| xxd -i, each file | {xxd:.3f} | {total / xxd / 1e6:.1f} | | 1.0 |\n")

        # 3. the levels around the defaults.
        print("| level | median s | text bytes served | text: times fewer |")
        print("|---|---|---|---|")
        level_rows = [("gzip", ["--precompress=gzip", f"--gzip-level={n}"], [".gz"])
                      for n in (1, 6, 9)]
        level_rows += [("br", ["--precompress=br", f"--brotli-quality={q}"], [".br"])
                       for q in (5, 9, 10, 11)]
        level_rows += [("br w22", ["--precompress=br", "--brotli-window=22"], [".br"])]
        for label, options, suffixes in level_rows:
            t, _ = vorlen_run(vorlen, cwd, options, 1, "level.cpp")
            made = write_siblings_from(cwd, "level.cpp")
            text, _ = served_bytes(cwd, files, suffixes)
            remove_siblings(cwd, made)
            print(f"| {' '.join(options[1:]) or label} ({label}) | {t:.3f} | {text:,} | "
                  f"{identity[0] / text:.2f} |")
        print()

        # 4. the cost in the program.
        cxx = setting("VORLEN_BENCH_CXX")
        print("| cost in the program | data object bytes | g++ -c -O0 s | object of DST.cpp "
              "bytes |")
        print("|---|---|---|---|")
        for label, options in [("none", []), ("gzip,br", ["--precompress=gzip,br"])]:
            stem = "cost_" + label.replace(",", "_")
            run_measured([vorlen, *options, "--data-object=elf64-x86-64", "-q", stem + "_o.cpp",
                          "site"], cwd)
            object_size = os.path.getsize(os.path.join(cwd, stem + "_o.o"))
            run_measured([vorlen, *options, "-q", stem + ".cpp", "site"], cwd)
            t, _ = run_measured([cxx, "-std=c++17", "-O0", "-c", "-iquote", cwd,
                                 "-I" + os.path.abspath(pch_dir), "-I" + os.path.abspath(kit_dir),
                                 f'-DGENERATED_HEADER="{stem}.h"', stem + ".cpp", "-o",
                                 stem + ".o"], cwd)
            print(f"| {label} | {object_size:,} | {t:.2f} | "
                  f"{os.path.getsize(os.path.join(cwd, stem + '.o')):,} |")
        print()

        # 5. one large file through brotli: memory stays bounded.
        large_mib = int(setting("VORLEN_BENCH_LARGE_MIB"))
        big_dir = os.path.join(cwd, "large")
        os.makedirs(os.path.join(big_dir, "site"))
        with open(os.path.join(big_dir, "site", "big.js"), "w") as f:
            f.write(javascript(random.Random(5), large_mib * 1024 * 1024))
        print("| one large file | MiB | median s | peak RSS MiB |")
        print("|---|---|---|---|")
        for label, options in [("none", []), ("gzip,br", ["--precompress=gzip,br"])]:
            t, rss = vorlen_run(vorlen, big_dir, options, 1)
            print(f"| {label} | {large_mib} | {t:.2f} | {rss / 1024:.1f} |")


if __name__ == "__main__":
    main()
