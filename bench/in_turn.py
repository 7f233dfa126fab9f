#!/usr/bin/env python3
"""Runs commands in turn: each round runs every command once, the order
rotated from round to round, so that a change of load falls on all of them
alike (hyperfine runs each command's runs in one block). Prints each
command's median wall time and its ratio to the first command's.
  bench/in_turn.py ROUNDS CMD1 CMD2 ...     (each CMD one shell-quoted string)
Standard output goes to /dev/null, as with hyperfine -N."""
import shlex
import statistics
import subprocess
import sys
import time


def main():
    rounds = int(sys.argv[1])
    cmds = [shlex.split(c) for c in sys.argv[2:]]
    times = [[] for _ in cmds]
    for _ in range(2):  # warm the page cache and the server
        for c in cmds:
            subprocess.run(c, stdout=subprocess.DEVNULL, check=True)
    for r in range(rounds):
        for k in range(len(cmds)):
            i = (r + k) % len(cmds)
            start = time.perf_counter()
            subprocess.run(cmds[i], stdout=subprocess.DEVNULL, check=True)
            times[i].append(time.perf_counter() - start)
    first = statistics.median(times[0])
    for c, t in zip(sys.argv[2:], times):
        m = statistics.median(t)
        print("%8.1f ms  %5.2fx  %s" % (m * 1000, m / first, c))


main()
