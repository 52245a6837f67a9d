#!/usr/bin/python3
"""SIGKILL of the real `kxsorvel` at random moments during pack, reindex and
each property change (level, block size, language driver), on tables of both
families with memo/blob and index files.

Half the kills come after a random delay within the command's running time,
half at a random mutating call (KX_TEST_KILL_AT, test builds). After each
kill a fresh `kxsorvel check` (which completes or rolls back the commit) must
call the table healthy, and the folder must then hold exactly the old files
or exactly the files of a finished run, nothing else. The independent readers
(python3-dbfread and perl XBase for dBASE, pxlib for Paradox) read the result
and must agree with what they read from that state when it was made, with
each other and with our readers (kxdump's records, `kxsorvel info`).

KX_KILLS (kills per operation, default 4), KX_KILL_RECORDS (records, default
3000), KX_KILL_SEED and KX_KILL_FOXPRO=1 (a FoxPro .fpt/.cdx table too) size
the sweep; `./run long` runs a wide one.
"""
import hashlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from folder_digests import digests  # noqa: E402

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.join(BIN, "cli", "kxsorvel")
GENTABLE = os.path.join(BIN, "tools", "gentable")
KXDUMP = os.path.join(BIN, "tools", "kxdump")
PXDUMP = os.path.join(BIN, "tests", "pxdump")
PXINDEX = os.path.join(BIN, "tests", "pxindex")
KILLS = int(os.environ.get("KX_KILLS", "4"))
RECORDS = int(os.environ.get("KX_KILL_RECORDS", "3000"))
SEED = int(os.environ.get("KX_KILL_SEED", "11"))

# The records of a dBASE table as perl XBase reads them: number, name and a
# digest of the memo, deleted ones marked.
PERL_DUMP = r"""
use strict;
use XBase;
use Digest::MD5 qw(md5_hex);
my $t = XBase->new(name => $ARGV[0], ignorebadheader => 0) or die XBase->errstr;
my @names = $t->field_names;
for my $i (0 .. $t->last_record) {
    my ($deleted, @v) = $t->get_record($i) or die $t->errstr;
    my %r; @r{@names} = @v;
    my $memo = defined $r{NOTES} ? $r{NOTES} : '';
    $memo =~ s/\x1a.*//s;  # it looks for the end mark block by block, missing one split by a block end
    $memo =~ s/\s+$//;
    $r{NAME} =~ s/\s+$//;
    print join('|', $deleted ? '*' : ' ', $r{CUSTNO} + 0, $r{NAME}, md5_hex($memo)), "\n";
}
"""

OPERATIONS = {  # family -> (name, kxsorvel arguments after the table)
    "dbase": [("pack", ["pack"]), ("reindex", ["reindex"]), ("level", ["set", "level", "3"]),
              ("block-size", ["set", "block-size", "1024"]),
              ("langdriver", ["set", "langdriver", "DB437US0"])],
    "foxpro": [("pack", ["pack"]), ("reindex", ["reindex"]), ("level", ["set", "level", "4"]),
               ("block-size", ["set", "block-size", "1024"]),
               ("langdriver", ["set", "langdriver", "DB437US0"])],
    "paradox": [("pack", ["pack"]), ("reindex", ["reindex"]), ("level", ["set", "level", "7"]),
                ("block-size", ["set", "block-size", "4096"]),
                ("langdriver", ["set", "langdriver", "ANSIINTL"])],
}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kw)


def our_facts(table):
    return json.loads(run([KX, "info", "--json", table], check=True).stdout)


def row(deleted, number, name, memo):
    memo = (memo or "").rstrip()
    return "|".join(["*" if deleted else " ", str(int(number)), name.rstrip(),
                     hashlib.md5(memo.encode("latin-1")).hexdigest()])


def dbfread_rows(table, memo_file):
    """dbfread reads a .dbt as 512-byte blocks whatever its header says, so
    its memos count only where that holds."""
    import dbfread
    with open(memo_file, "rb") as f:
        head = f.read(22)
    memos = not memo_file.lower().endswith(".dbt") or head[16] == 0x03 or \
        int.from_bytes(head[20:22], "little") == 512
    rows = []
    t = dbfread.DBF(table, encoding="latin-1", load=False)
    for deleted, source in ((False, t.records), (True, t.deleted)):
        for r in source:
            rows.append(row(deleted, r["CUSTNO"], r["NAME"], r.get("NOTES") if memos else None))
    return sorted(rows), memos


def kxdump_rows(table):
    dump = json.loads(run([KXDUMP, table], check=True).stdout)
    return sorted(row(r["_deleted"], r["CUSTNO"], r["NAME"], r["NOTES"]) for r in dump["records"])


def perl_rows(table):
    out = run(["perl", "-e", PERL_DUMP, table], check=True).stdout
    return sorted(out.splitlines())


def perl_index_keys(index, tag):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                    "interop", "support"))
    from xbase_walk import perl_walk
    return len(perl_walk(index, tag, "C" if index.lower().endswith(".cdx") else "-"))


def independent_read(family, table, index, memo_file):
    """What the other readers make of the table, in a form that compares."""
    if family == "paradox":
        if not os.path.exists(PXDUMP):
            return {}
        dump = run([PXDUMP, table], check=True).stdout.splitlines()
        verdict = run([PXINDEX, table, index]).stdout.strip()
        return {"count": len(dump) - 1, "pxlib": dump, "pxlib-index": verdict}
    a, memos = dbfread_rows(table, memo_file)
    b, ours = perl_rows(table), kxdump_rows(table)
    strip = (lambda rows: [r.rsplit("|", 1)[0] for r in rows])
    agree = b == ours and (a == b if memos else strip(a) == strip(b))
    return {"count": len(a), "dbfread": a, "perl": b, "readers-agree": agree,
            "perl-index-keys": perl_index_keys(index, "NAME")}


def read_all(family, table):
    """Our reader's facts, then the independent readers'."""
    facts = our_facts(table)
    read = independent_read(family, table, facts["index_files"][0], facts["memo_file"])
    read["ours"] = facts["records"]
    return read


def checked_read(test, family, table):
    """read_all of a table that our checker calls healthy and on whose records
    every reader agrees."""
    test.assertEqual(run([KX, "check", table]).returncode, 0, table)
    read = read_all(family, table)
    if read.get("count") is not None:
        test.assertEqual(read["count"], read["ours"], "readers disagree on the record count")
    if "readers-agree" in read:
        test.assertTrue(read["readers-agree"], "dbfread, perl XBase and our reader disagree")
        test.assertEqual(read["perl-index-keys"], read["count"], "perl XBase index walk")
    if "pxlib-index" in read:
        test.assertEqual(read["pxlib-index"], "ok")
    return read


class CommandKills(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.totals = {}

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-kills-")

    def tearDown(self):
        shutil.rmtree(self.root)

    def sweep(self, family, name, gen_args):
        pristine = os.path.join(self.root, "old")
        os.mkdir(pristine)
        run([GENTABLE, os.path.join(pristine, name), "--records", str(RECORDS), "--seed", "3",
             *gen_args], check=True)
        old = digests(pristine)
        old_read = checked_read(self, family, os.path.join(pristine, name))
        work = os.path.join(self.root, "work")
        table = os.path.join(work, name)
        rng = random.Random(SEED)
        tally = {"kills": 0, "time": 0, "point": 0, "OLD": 0, "NEW": 0, "MIXED": 0,
                 "CORRUPT": 0, "left": 0, "disagree": 0}

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(pristine, work)

        for op, args in OPERATIONS[family]:
            fresh()
            start = time.monotonic()
            done = run([KX, *args[:1], "--quiet", table, *args[1:]],
                       env=dict(os.environ, KX_TEST_KILL_AT="count"))
            took = time.monotonic() - start
            self.assertEqual(done.returncode, 0, done.stderr)
            points = int(done.stderr.rsplit("KX_TEST_KILL_AT count=", 1)[1].split()[0])
            new = digests(work)  # a reindex of sound indexes may write the same bytes
            new_read = checked_read(self, family, table)
            for i in range(KILLS):
                fresh()
                env = dict(os.environ)
                by_point = i % 2 == 1
                if by_point:
                    env["KX_TEST_KILL_AT"] = "%d:%s" % (rng.randint(1, points),
                                                        rng.choice(["before", "after"]))
                p = subprocess.Popen([KX, *args[:1], "--quiet", table, *args[1:]], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
                if not by_point:
                    time.sleep(rng.uniform(0, 1.1) * took)
                    p.send_signal(signal.SIGKILL)
                _, err = p.communicate(timeout=300)
                tally["kills"] += 1
                tally["point" if by_point else "time"] += 1
                with self.subTest(family=family, op=op, kill=i, rc=p.returncode):
                    self.assertIn(p.returncode, (0, -signal.SIGKILL), err)
                    check = run([KX, "check", table])
                    if check.returncode != 0:
                        tally["CORRUPT"] += 1
                        self.fail("after a kill: " + check.stdout + check.stderr)
                    now = digests(work)
                    extra = set(now) - set(old) - set(new)
                    if extra:
                        tally["left"] += 1
                        self.fail("left behind: %s" % sorted(extra))
                    if now == old:
                        tally["OLD"] += 1
                        want = old_read
                    elif now == new:
                        tally["NEW"] += 1
                        want = new_read
                    else:
                        tally["MIXED"] += 1
                        self.fail("neither old nor new: %s" % sorted(
                            n for n in set(now) | set(old) if now.get(n) not in (old.get(n), new.get(n))))
                    got = read_all(family, table)
                    if got != want:
                        tally["disagree"] += 1
                        self.fail("readers read something else than this state")
        print("command-kills %-7s kills=%d (timed %d, at a mutating call %d) OLD=%d NEW=%d "
              "MIXED=%d CORRUPT=%d left=%d reader-disagreements=%d seed=%d"
              % (family, tally["kills"], tally["time"], tally["point"], tally["OLD"], tally["NEW"],
                 tally["MIXED"], tally["CORRUPT"], tally["left"], tally["disagree"], SEED), flush=True)

    def test_dbase_with_memo_and_production_index(self):
        self.sweep("dbase", "KILL.DBF", ["--deleted", "20", "--memo", "--level", "4",
                                         "--index", "NAME:NAME", "--index", "CITY:CITY"])

    @unittest.skipUnless(os.environ.get("KX_KILL_FOXPRO") == "1", "wide run only (KX_KILL_FOXPRO=1)")
    def test_foxpro_with_memo_and_structural_index(self):
        self.sweep("foxpro", "KILL.DBF", ["--deleted", "20", "--memo", "--level", "25",
                                          "--index", "NAME:NAME", "--index", "CITY:CITY"])

    def test_paradox_with_blobs_and_primary_index(self):
        self.sweep("paradox", "KILL.db", ["--paradox", "--keyed", "--blob", "--fill", "60"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
