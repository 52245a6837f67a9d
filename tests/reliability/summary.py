#!/usr/bin/env python3
"""Reads the logs of a reliability run (LOGDIR/<suite>.log, LOGDIR/<suite>.rc)
and prints one line per suite: what it covered and its damage figures.
Exits 1 when a damage figure is not 0, a suite failed, or a suite that ran
printed no figures.

    tests/reliability/summary.py LOGDIR
"""
import os
import re
import sys

# Per suite: the lines that carry its figures, the counts worth showing and
# the damage figures (all must be 0). A ratio a/b counts b-a as damage.
SUITES = [
    ("crash-kill", r"^(crash-kill|index-crash|paradox-kill) ",
     ["kills", "OLD", "NEW"], ["MIXED", "CORRUPT", "MISSING", "lost", "left", "bad-index"], []),
    ("command-kills", r"^command-kills ",
     ["kills", "OLD", "NEW"], ["MIXED", "CORRUPT", "left", "reader-disagreements"], []),
    ("cancel", r"^cancel ", ["runs", "cancelled", "finished"], ["damaged"], []),
    ("powerloss-sim", r"^powerloss-",
     ["images", "cuts", "OLD", "NEW"], ["MIXED", "CORRUPT", "MISSING", "lost", "left", "bad-index"],
     ["durable-after-0", "sync-mutants"]),
    ("fault-inject", r"^(fault-inject|index-faults|paradox-faults) ",
     ["runs"], ["rc0-on-failure", "nospace-miscoded", "fd-leaks", "lock-leaks", "fsync-retries", "left"],
     ["expected", "old-intact"]),
    ("enospc", r"^enospc-",
     ["levels"], ["leaked", "temps-left"], ["below-0x2503", "OLD-intact", "above-NEW", "recovery-NEW"]),
    ("malformed", r"^(malformed|paradox-malformed) ",
     ["runs", "refused"], ["bad-codes", "corrupt-rewritten", "changed-on-failure", "check-missed"], []),
    ("locks", r"^locks[ :]",
     ["runs", "soak-reads", "soak-packs"],
     ["rewritten-in-use", "changed-under-holder", "stale", "orphan", "soak-torn", "soak-orphan", "soak-lost"],
     ["busy-as-expected", "mutants"]),
    ("fuzz", r"^fuzz ", ["targets", "cpu-s", "execs"], ["artifacts", "found"], []),
]

# Figures the suites print in words, turned into key=value.
WORDED = [
    (r"= (\d+) runs", "runs"), (r"FILEBUSY where expected (\d+/\d+)", "busy-as-expected"),
    (r"rewritten while in use (\d+)", "rewritten-in-use"),
    (r"changed under a holder (\d+)", "changed-under-holder"),
    (r"stale locks after holder kill (\d+)", "stale"), (r"^locks (?!soak).*orphan reads (\d+)", "orphan"),
    (r"mutants caught .* (\d+/\d+)", "mutants"), (r"soak .*: (\d+) reads", "soak-reads"),
    (r"soak .* (\d+) packs ok", "soak-packs"), (r"torn reads (\d+)", "soak-torn"),
    (r"soak .*orphan reads (\d+)", "soak-orphan"), (r"lost records (\d+)", "soak-lost"),
    (r"^cancel .*: (\d+) runs", "runs"), (r"(\d+) cancelled", "cancelled"),
    (r"(\d+) finished", "finished"), (r"(\d+) damaged", "damaged"),
    (r"below: 0x2503 (\d+/\d+)", "below-0x2503"), (r"OLD-intact (\d+/\d+)", "OLD-intact"),
    (r"above: NEW (\d+/\d+)", "above-NEW"), (r"full disk: NEW (\d+/\d+)", "recovery-NEW"),
]


def figures(line):
    found = dict(re.findall(r"([A-Za-z0-9-]+)=(\d+(?:/\d+)?)", line))
    for pattern, key in WORDED:
        m = re.search(pattern, line)
        if m:
            found[key] = m.group(1)
    if line.startswith("fuzz ") and ":" in line.split()[1]:  # a target's line; the total says it all
        found = {"artifacts": found.get("artifacts", "0")}
    return found


def add(total, key, value):
    if "/" in value:
        a, b = (int(x) for x in value.split("/"))
        got, want = total.get(key, (0, 0))
        total[key] = (got + a, want + b)
    else:
        total[key] = total.get(key, 0) + int(value)


def summarise(logdir):
    failed = False
    for name, pattern, counts, damage, ratios in SUITES:
        log = os.path.join(logdir, name + ".log")
        if not os.path.exists(log):
            continue
        total, lines = {}, 0
        with open(log, errors="replace") as f:
            for line in f:
                line = re.sub(r"^test_\S+ \(.*?\) \.\.\. ", "", line)  # unittest -v puts its name first
                if re.match(pattern, line):
                    lines += 1
                    for key, value in figures(line.rstrip("\n")).items():
                        add(total, key, value)
        rc_file = os.path.join(logdir, name + ".rc")
        rc = int(open(rc_file).read().strip() or 1) if os.path.exists(rc_file) else 0
        parts = ["%-14s" % name]
        parts += ["%s=%s" % (k, total[k]) for k in counts if k in total]
        parts += ["%s=%d/%d" % (k, *total[k]) for k in ratios if k in total]
        bad = rc != 0 or lines == 0
        for k in damage:
            if k in total:
                parts.append("%s=%d" % (k, total[k]))
                bad |= total[k] != 0
        bad |= any(total[k][0] != total[k][1] for k in ratios if k in total)
        parts.append("lines=%d rc=%d" % (lines, rc))
        if bad:
            parts.append("DAMAGE" if lines else "NO-FIGURES")
        failed |= bad
        print(" ".join(parts))
    return failed


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(1 if summarise(sys.argv[1]) else 0)
