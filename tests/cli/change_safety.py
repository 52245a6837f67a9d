#!/usr/bin/python3
"""Changing a table safely: --dry-run says what a change would do and
touches nothing, --backup keeps a checked copy first (never overwriting),
--wait waits for a table in use elsewhere."""
import json
import os
import shutil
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
LOCKHOLDER = os.path.join(BIN, "tools", "lockholder")
NAME_OFFSET = 9  # gentable's NAME field, after the flag and CUSTNO


def run(*args):
    return subprocess.run([KX, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)



class ChangeSafety(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-safe-")
        self.dir = os.path.join(self.root, "tables")
        os.mkdir(self.dir)
        self.table = os.path.join(self.dir, "T.DBF")
        subprocess.run([GENTABLE, self.table, "--records", "150", "--deleted", "20", "--memo",
                        "--level", "4", "--lang", "DBWINUS0", "--index", "NAME:NAME", "--seed", "9"],
                       check=True, capture_output=True)
        self.env = dict(os.environ, TMPDIR=os.path.join(self.root, "tmp"))
        os.mkdir(self.env["TMPDIR"])

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_env(self, *args):
        return subprocess.run([KX, *args], capture_output=True, text=True, env=self.env,
                              stdin=subprocess.DEVNULL)

    def put_euro(self, recno):
        with open(self.table, "r+b") as f:
            head = f.read(12)
            header_len = int.from_bytes(head[8:10], "little")
            rec_len = int.from_bytes(head[10:12], "little")
            f.seek(header_len + (recno - 1) * rec_len + NAME_OFFSET)
            f.write(b"\x80uro")

    def test_dry_run_says_what_the_change_would_do_and_touches_nothing(self):
        self.put_euro(6)
        # (args, would succeed, text of the refusal)
        cases = [
            (("pack",), True, None),
            (("reindex",), True, None),
            (("set", "level", "7"), True, None),
            (("set", "block-size", "1024"), True, None),
            (("set", "langdriver", "DB437US0"), False, "record 6, field NAME"),
        ]
        for args, ok, refusal in cases:
            with self.subTest(args=args):
                before = digests(self.dir)
                cmd = [args[0], "--dry-run", "--json", self.table, *args[1:]]
                r = self.run_env(*cmd)
                self.assertEqual(digests(self.dir), before)
                self.assertEqual(os.listdir(self.env["TMPDIR"]), [])  # the scratch copy is gone
                if not ok:
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(refusal, r.stderr)
                    self.assertIn("T.DBF", r.stderr)
                    self.assertNotIn(self.env["TMPDIR"], r.stderr)
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                would = json.loads(r.stdout)
                self.assertTrue(would["dry_run"])
                # The same change made for real on a copy gives the figures the dry run gave.
                real_dir = os.path.join(self.root, "real")
                shutil.copytree(self.dir, real_dir)
                done = json.loads(run(args[0], "--json", os.path.join(real_dir, "T.DBF"), *args[1:]).stdout)
                shutil.rmtree(real_dir)
                for key in ("records_before", "records_after", "bytes_before", "bytes_after", "files",
                            "indexes_rebuilt"):
                    self.assertEqual(would[key], done[key], key)

    def test_backup_keeps_a_checked_copy_and_never_overwrites(self):
        keep = os.path.join(self.root, "keep")
        before = digests(self.dir)
        r = run("pack", "--backup", keep, self.table)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(digests(keep), {n: d for n, d in before.items()})
        self.assertIn("kept a copy", r.stdout)
        packed = digests(self.dir)
        r = run("pack", "--backup", keep, self.table)  # the names exist there now
        self.assertEqual(r.returncode, 1)
        self.assertIn("not overwritten", r.stderr)
        self.assertEqual(digests(self.dir), packed)
        self.assertEqual(digests(keep), before)

    def test_wait_outlasts_a_short_hold_and_gives_up_on_a_long_one(self):
        for hold, wait, status in [(1.0, 10, 0), (4.0, 0.5, 1)]:
            with self.subTest(hold=hold, wait=wait):
                holder = subprocess.Popen([LOCKHOLDER, self.table], stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, text=True)
                self.assertEqual(holder.stdout.readline().strip(), "held")
                start = time.monotonic()
                kx = subprocess.Popen([KX, "pack", "--wait", str(wait), self.table],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      stdin=subprocess.DEVNULL)
                time.sleep(hold)
                holder.stdin.close()
                holder.wait()
                out, err = kx.communicate(timeout=30)
                self.assertEqual(kx.returncode, status, err)
                self.assertIn("in use elsewhere; waiting", err)
                if status:
                    self.assertIn("busy", err)
                    self.assertLess(time.monotonic() - start, hold + 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
