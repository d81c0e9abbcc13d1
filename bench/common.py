"""Helpers shared by the benchmark scripts under bench/."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_bench(build_dir, target, folder, *, only="unicode;search", with_tests=False):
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
