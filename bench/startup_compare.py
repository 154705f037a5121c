#!/usr/bin/env python3
"""Start to first painted frame: `parvel SONG` beside a bare Qt window of the same size, side by side.

    bench/startup_compare.py [BUILD_DIR] [--runs N] [--song FILE] [--also NAME=PARVEL ...]

Each round starts every program once, one after the other (the order turning each round), with the
first-frame report on (PARVEL_FIRST_FRAME_REPORT=quit), in a fresh home, and takes the time from the
start of the process to its report line. `--also` adds another `parvel` (an older build, say) under a
name of its own. Prints each program's median, minimum and maximum and its median over the bare
window's. On the display given by DISPLAY when there is one, else offscreen: run it once under
`xvfb-run -a` and once without a display.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def first_frame_ms(command, environment):
    start = time.monotonic()
    process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = None
    for line in process.stderr:
        if b"first frame painted" in line:
            elapsed = (time.monotonic() - start) * 1000
            break
    process.stderr.close()
    process.wait(timeout=10)
    if elapsed is None:
        sys.exit(f"{command[0]}: no first frame reported")
    return elapsed


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build", "dev"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--song", default=os.path.join(root, "resources", "demo-song.mid"))
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PARVEL")
    options = parser.parse_args()

    programs = {"parvel": [os.path.join(options.build, "src", "app", "parvel"), options.song]}
    for extra in options.also:
        name, _, path = extra.partition("=")
        programs[name] = [path, options.song]
    programs["bare window"] = [os.path.join(options.build, "bench", "parvel_bare_window_start")]

    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ)
        environment.update({"PARVEL_FIRST_FRAME_REPORT": "quit", "XCTestConfigurationFilePath": "bench",
                            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                            "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_RUNTIME_DIR": home})
        if not environment.get("DISPLAY") and not environment.get("WAYLAND_DISPLAY"):
            environment["QT_QPA_PLATFORM"] = "offscreen"
        else:
            environment.pop("QT_QPA_PLATFORM", None)
        times = {name: [] for name in programs}
        names = list(programs)
        for run in range(options.runs):
            turn = run % len(names)
            for name in names[turn:] + names[:turn]:
                times[name].append(first_frame_ms(programs[name], environment))

    platform = environment.get("QT_QPA_PLATFORM", "the display")
    bare = statistics.median(times["bare window"])
    print(f"start to first frame, {options.runs} runs each, {platform}:")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"  {name:14} median {median:6.1f} ms  (min {min(values):5.1f}, max {max(values):5.1f})"
              f"  {median / bare:4.2f} x the bare window")


if __name__ == "__main__":
    main()
