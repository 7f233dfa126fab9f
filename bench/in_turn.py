#!/usr/bin/env python3
"""Runs commands in turn: each round runs every command once, the order
rotated from round to round, so that a change of load falls on all of them
alike (hyperfine runs each command's runs in one block). Prints each
command's median wall time and its ratio to the first command's, then its
median CPU time (user + system, all threads, from the process's own
accounting) and the median of its CPU ratios to the first command's taken
round by round, and its median user time alone: on a shared machine the
system time (fresh pages, the network) moves the most.
  bench/in_turn.py ROUNDS CMD1 CMD2 ...     (each CMD one shell-quoted string)
Standard output goes to /dev/null, as with hyperfine -N."""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(cmd):
    """Wall, user and system seconds of one run."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % shlex.join(cmd))
    return wall, usage.ru_utime, usage.ru_stime


def main():
    rounds = int(sys.argv[1])
    cmds = [shlex.split(c) for c in sys.argv[2:]]
    walls = [[] for _ in cmds]
    cpus = [[] for _ in cmds]
    users = [[] for _ in cmds]
    for _ in range(2):  # warm the page cache and the server
        for c in cmds:
            run(c)
    for r in range(rounds):
        for k in range(len(cmds)):
            i = (r + k) % len(cmds)
            wall, user, system = run(cmds[i])
            walls[i].append(wall)
            cpus[i].append(user + system)
            users[i].append(user)
    first = statistics.median(walls[0])
    for i, c in enumerate(sys.argv[2:]):
        m = statistics.median(walls[i])
        cpu = statistics.median(cpus[i])
        pairs = statistics.median(a / b for a, b in zip(cpus[i], cpus[0]) if b > 0)
        user = statistics.median(users[i])
        print("%8.1f ms  %5.2fx  cpu %6.1f ms  %5.2fx pair by pair  (user %6.1f ms)  %s" %
              (m * 1000, m / first, cpu * 1000, pairs, user * 1000, c))


main()
