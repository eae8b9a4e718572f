#!/usr/bin/env python3
"""Times commands in alternating runs (A B A B ...), so that a machine whose speed drifts over
a run slows every command alike; prints every run, each command's median and fastest run, and
the median of the ratios of the first command's runs to each other's runs of the same round.

Usage: alternating_runs.py [--runs N] [--setup CMD] [--after CMD] NAME COMMAND [NAME COMMAND ...]
The first round warms caches and is not counted. --setup runs before each command, untimed;
--after runs after it within its time (sync, to count writing back). Commands are split as a
shell would split words, and their output is thrown away."""
import argparse
import shlex
import statistics
import subprocess
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--setup")
    parser.add_argument("--after")
    parser.add_argument("pairs", nargs="+")
    options = parser.parse_args()
    commands = list(zip(options.pairs[::2], options.pairs[1::2]))
    times = {name: [] for name, _ in commands}
    for round in range(options.runs + 1):
        for name, command in commands:
            if options.setup:
                subprocess.run(options.setup, shell=True, check=True)
            start = time.perf_counter()
            subprocess.run(shlex.split(command), check=True, stdout=subprocess.DEVNULL)
            if options.after:
                subprocess.run(options.after, shell=True, check=True)
            elapsed = time.perf_counter() - start
            if round > 0:
                times[name].append(elapsed)
                print(f"{name:32} {elapsed * 1000:9.1f} ms", flush=True)
    first = commands[0][0]
    for name, _ in commands:
        print(f"median {name:32} {statistics.median(times[name]) * 1000:9.1f} ms"
              f"  (fastest {min(times[name]) * 1000:.1f} ms)")
    for name, _ in commands[1:]:
        ratios = [a / b for a, b in zip(times[first], times[name])]
        print(f"{first} / {name}: median of pairs {statistics.median(ratios):.3f}")


main()
