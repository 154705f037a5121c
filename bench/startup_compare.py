#!/usr/bin/env python3
"""Start to first painted frame: `parvel SONG` beside a bare Qt window of the same size, side by side.

Usage: bench/startup_compare.py BUILD_DIR [RUNS] [SONG]
Each run starts both programs one after the other (alternating which goes first) with the first-frame
report on, in a fresh home, and takes the time from the start of the process to its report line. Prints
the median, minimum and maximum of each and the ratio of the medians. On the display given by DISPLAY
when there is one, else offscreen; run it once under `xvfb-run -a` and once without a display.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def first_frame_ms(program, arguments, environment):
    start = time.monotonic()
    process = subprocess.Popen([program, *arguments], env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = None
    for line in process.stderr:
        if b"first frame painted" in line:
            elapsed = (time.monotonic() - start) * 1000
            break
    process.stderr.close()
    process.wait(timeout=10)
    if elapsed is None:
        sys.exit(f"{program}: no first frame reported")
    return elapsed


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/dev"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    song = sys.argv[3] if len(sys.argv) > 3 else os.path.join(root, "resources", "demo-song.mid")
    parvel = (os.path.join(build, "src", "app", "parvel"), [song])
    bare = (os.path.join(build, "bench", "parvel_bare_window_start"), [])
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ)
        environment.update({"PARVEL_FIRST_FRAME_REPORT": "quit", "XCTestConfigurationFilePath": "bench",
                            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                            "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_RUNTIME_DIR": home})
        if not environment.get("DISPLAY") and not environment.get("WAYLAND_DISPLAY"):
            environment["QT_QPA_PLATFORM"] = "offscreen"
        else:
            environment.pop("QT_QPA_PLATFORM", None)
        times = {"parvel": [], "bare window": []}
        for run in range(runs):
            order = [("parvel", parvel), ("bare window", bare)]
            for name, (program, arguments) in order if run % 2 == 0 else reversed(order):
                times[name].append(first_frame_ms(program, arguments, environment))
    platform = environment.get("QT_QPA_PLATFORM", "xcb")
    print(f"start to first frame, {runs} runs each, {platform}:")
    for name, values in times.items():
        print(f"  {name:12} median {statistics.median(values):6.1f} ms  "
              f"(min {min(values):.1f}, max {max(values):.1f})")
    ratio = statistics.median(times["parvel"]) / statistics.median(times["bare window"])
    print(f"  ratio        {ratio:.2f}")


if __name__ == "__main__":
    main()
