"""Helpers shared by the benchmark scripts under bench/."""
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_bench(build_dir, target, folder, *, only="unicode;text;json;errors;search", with_tests=False):
    """Configures a Release build with the benchmarks in `build_dir`, builds
    `target` alone and returns the path of the executable, which CMake places
    under `folder` (relative to the build directory). `only` narrows the build
    to those subsystem folders (empty: all of them); `with_tests` is for
    benchmarks that CMake defines beside the C++ tests."""
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         f"-DVK_BUILD_TESTS={'ON' if with_tests else 'OFF'}", "-DVK_BUILD_MODULE=OFF", "-DVK_BUILD_BENCH=ON",
         f"-DVK_ONLY={only}"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j4", "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, folder, target)


def timed_rounds(run, rounds):
    """Wall-clock seconds of each of `rounds` calls of run()."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return times


def vm_hwm():
    """This process's peak resident memory in bytes. VmHWM is the process's
    own high-water mark; ru_maxrss would carry over the parent's across exec."""
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))


def run_worker(script, *args):
    """Runs `script --worker args...` in a fresh interpreter, so that its peak
    memory is its own, and returns the JSON value it prints. A failing worker
    ends the benchmark with the worker's own error output."""
    out = subprocess.run([sys.executable, os.path.abspath(script), "--worker", *map(str, args)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"worker {' '.join(map(str, args))} failed:\n{out.stderr}")
    return json.loads(out.stdout)
