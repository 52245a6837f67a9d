#!/usr/bin/python3
"""Ctrl-C during a pack, at random moments, on tables of both families: the
tool exits 130 with the table byte for byte as it was and no temp left, or
(a signal that came after the commit point) the table is the finished pack;
either way it checks healthy and the independent readers (dbfread, perl XBase,
pxlib) read what ours reads. KX_CANCEL_RECORDS and KX_CANCEL_RUNS size the sweep
(./run long runs it with 1,000,000 records and 20 runs per family)."""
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
RECORDS = int(os.environ.get("KX_CANCEL_RECORDS", "60000"))
RUNS = int(os.environ.get("KX_CANCEL_RUNS", "4"))



def info(table):
    r = subprocess.run([KX, "info", "--json", table], capture_output=True, text=True, check=True)
    facts = json.loads(r.stdout)
    return {k: facts[k] for k in ("records", "deleted", "level", "index_files", "memo_file")}


class CancelSweep(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-cancel-")

    def tearDown(self):
        shutil.rmtree(self.root)

    def readers(self, family, table):
        from command_kills import checked_read  # it imports this module's digests
        return checked_read(self, family, table)

    def sweep(self, family, name, gen_args):
        pristine = os.path.join(self.root, "pristine-" + name)
        os.mkdir(pristine)
        subprocess.run([GENTABLE, os.path.join(pristine, name), *gen_args], check=True,
                       capture_output=True)
        work = os.path.join(self.root, "work")
        table = os.path.join(work, name)

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(pristine, work)

        fresh()
        start = time.monotonic()
        subprocess.run([KX, "pack", "--quiet", table], check=True)
        took = time.monotonic() - start
        old = digests(pristine)
        self.readers(family, os.path.join(pristine, name))  # readers agree on the old table
        packed = info(table)
        packed_read = self.readers(family, table)
        rng = random.Random(12)
        counts = {"cancelled": 0, "finished": 0}
        for i in range(RUNS):
            fresh()
            p = subprocess.Popen([KX, "pack", "--quiet", table], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.1, 0.9) * took)
            p.send_signal(signal.SIGINT)
            if rng.random() < 0.5:
                p.send_signal(signal.SIGINT)  # a second Ctrl-C changes nothing
            out, err = p.communicate(timeout=600)
            with self.subTest(run=i, status=p.returncode):
                self.assertIn(p.returncode, (0, 130, -signal.SIGINT), err)
                self.assertEqual([n for n in os.listdir(work) if "~" in n], [])
                now = digests(work)
                if now == old:  # the same bytes that the readers read above
                    self.assertNotEqual(p.returncode, 0, err)
                    counts["cancelled"] += 1
                else:  # the signal came after the commit point: wholly the finished pack
                    self.assertEqual(info(table), packed, err)
                    self.assertEqual(self.readers(family, table), packed_read)
                    counts["finished"] += 1
                r = subprocess.run([KX, "check", table], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        print("cancel %s: %d runs, %d cancelled (table old), %d finished (table new), 0 damaged"
              % (name, RUNS, counts["cancelled"], counts["finished"]))
        self.assertGreater(counts["cancelled"], 0)

    def test_dbase_pack(self):
        self.sweep("dbase", "BIG.DBF", ["--records", str(RECORDS), "--deleted", "20", "--memo", "--level", "4",
                               "--index", "NAME:NAME", "--seed", "1"])

    def test_paradox_pack(self):
        # 16 KiB blocks (level 7): a million records need more than the 65535
        # blocks of 2 KiB that a file can number.
        self.sweep("paradox", "BIG.db", ["--paradox", "--records", str(RECORDS), "--keyed", "--blob", "--fill", "60",
                              "--level", "7", "--block-size", "16384", "--seed", "1"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
