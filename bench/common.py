"""Helpers shared by the benchmark scripts under bench/."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_bench(build_dir, target, folder):
    """Configures a Release build of the search libraries with the benchmarks
    in `build_dir`, builds `target` and returns the path of the executable,
    which CMake places under `folder` (relative to the build directory)."""
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVK_BUILD_TESTS=OFF", "-DVK_BUILD_MODULE=OFF", "-DVK_BUILD_BENCH=ON",
         "-DVK_ONLY=unicode;search"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j4", "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, folder, target)
