#!/usr/bin/python3
"""The tool's summary, batch, dry run and backup on Paradox tables, beside
dBASE ones in the same folder."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from folder_digests import digests  # noqa: E402

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.join(BIN, "cli", "kxsorvel")
GENTABLE = os.path.join(BIN, "tools", "gentable")


def run(*args, env=None):
    return subprocess.run([KX, *args], capture_output=True, text=True, env=env,
                          stdin=subprocess.DEVNULL)



class ParadoxCommands(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-pxcli-")
        self.dir = os.path.join(self.root, "tables")
        os.mkdir(self.dir)
        self.px = os.path.join(self.dir, "P.db")
        subprocess.run([GENTABLE, self.px, "--paradox", "--records", "500", "--keyed", "--blob",
                        "--fill", "70", "--seed", "3"], check=True, capture_output=True)
        self.dbf = os.path.join(self.dir, "D.DBF")
        subprocess.run([GENTABLE, self.dbf, "--records", "100", "--deleted", "10", "--seed", "3"],
                       check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_a_folder_of_both_families_is_packed_and_logged(self):
        log = os.path.join(self.root, "pack.log")
        r = run("pack", "--log", log, self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(log) as f:
            entries = {os.path.basename(e["table"]): e for e in map(json.loads, f)}
        self.assertEqual(set(entries), {"D.DBF", "P.db"})
        p = entries["P.db"]
        self.assertEqual((p["result"], p["records_before"], p["records_after"]), (0, 500, 500))
        self.assertLess(p["bytes_after"], p["bytes_before"])  # 70% full blocks are filled
        self.assertEqual(sorted(f["name"] for f in p["files"]), ["P.db", "P.mb", "P.px"])
        self.assertIn("P.px", p["indexes_rebuilt"])
        self.assertEqual(run("check", self.dir).returncode, 0)

    def test_dry_run_on_a_paradox_table_matches_the_real_change(self):
        env = dict(os.environ, TMPDIR=os.path.join(self.root, "tmp"))
        os.mkdir(env["TMPDIR"])
        for args in [("pack",), ("set", "block-size", "4096"), ("set", "level", "7")]:
            with self.subTest(args=args):
                before = digests(self.dir)
                r = run(args[0], "--dry-run", "--json", self.px, *args[1:], env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(digests(self.dir), before)
                self.assertEqual(os.listdir(env["TMPDIR"]), [])
                would = json.loads(r.stdout)
                real = os.path.join(self.root, "real")
                shutil.copytree(self.dir, real)
                done = json.loads(run(args[0], "--json", os.path.join(real, "P.db"), *args[1:]).stdout)
                shutil.rmtree(real)
                for key in ("records_after", "bytes_after", "files"):
                    self.assertEqual(would[key], done[key], key)

    def test_backup_keeps_every_file_of_the_paradox_family(self):
        keep = os.path.join(self.root, "keep")
        before = digests(self.dir)
        r = run("pack", "--backup", keep, self.px)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(digests(keep), {n: before[n] for n in ("P.db", "P.mb", "P.px")})

    def test_info_shows_sort_order_blocks_free_space_and_key(self):
        def info():
            r = run("info", "--json", self.px[:-3])  # the extension may be left out
            self.assertEqual(r.returncode, 0, r.stderr)
            return json.loads(r.stdout)
        # One free block off the chain, as a table that lost records has.
        before = info()
        with open(self.px, "r+b") as f:
            head = bytearray(f.read(0x10))
            block = 1024 * head[5]
            struct.pack_into("<H", head, 0x0C, before["blocks"] + 1)
            f.seek(0)
            f.write(head)
            f.seek(0, os.SEEK_END)
            f.write(bytes(block))
        grown = info()
        self.assertEqual((grown["sort_order"], grown["key_fields"]), ("binary", ["Id"]))
        self.assertEqual((grown["blocks"], grown["blocks_used"], grown["free_blocks"]),
                         (before["blocks"] + 1, before["blocks"], 1))
        self.assertEqual(grown["free_bytes"], before["free_bytes"] + block)
        text = run("info", self.px).stdout
        for line in ("sort order       binary", "free space       %d bytes" % grown["free_bytes"],
                     "key fields       Id", "1 free"):
            self.assertIn(line, text)
        self.assertEqual(run("pack", self.px).returncode, 0)
        packed = info()
        self.assertEqual(packed["free_blocks"], 0)
        self.assertLess(packed["free_bytes"], block)  # only the last block has room left
        self.assertLess(packed["blocks"], before["blocks"])
        unkeyed = run("info", "--json", os.path.join(os.path.dirname(__file__), "..", "data",
                                                     "paradox", "db", "CONTACTS.DB"))
        self.assertEqual(json.loads(unkeyed.stdout)["key_fields"], [])
        self.assertIn("(none: the table is not keyed)",
                      run("info", os.path.join(os.path.dirname(__file__), "..", "data", "paradox",
                                               "db", "CONTACTS.DB")).stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
