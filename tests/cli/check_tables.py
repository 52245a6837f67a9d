#!/usr/bin/python3
"""`kxsorvel check`: every healthy sample passes; each kind of damage is
found and named with its file and place; the check changes nothing."""
import glob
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
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

# gentable's record layout: flag, CUSTNO N8, NAME C30, CITY C20, BALANCE N12.2,
# JOINED D8, ACTIVE L1, RATE F10.4 (levels 4+), NOTES M10 (with --memo).
FIELD = {"NAME": (9, 30), "BALANCE": (59, 12), "JOINED": (71, 8), "ACTIVE": (79, 1),
         "NOTES": (90, 10)}


def run(*args):
    return subprocess.run([KX, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)



class Dbf:
    """Byte edits of a .dbf by record and field."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            head = f.read(12)
        self.count, self.header_len, self.rec_len = struct.unpack("<IHH", head[4:12])

    def offset(self, recno, field=None):
        start = FIELD[field][0] if field else 0
        return self.header_len + (recno - 1) * self.rec_len + start

    def put(self, recno, field, text):
        width = FIELD[field][1] if field else 1
        with open(self.path, "r+b") as f:
            f.seek(self.offset(recno, field))
            f.write(text.rjust(width).encode("latin-1"))

    def get(self, recno, field):
        with open(self.path, "rb") as f:
            f.seek(self.offset(recno, field))
            return f.read(FIELD[field][1]).decode("latin-1")

    def set_count(self, count):
        with open(self.path, "r+b") as f:
            f.seek(4)
            f.write(struct.pack("<I", count))


class Check(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-check-")
        self.table = os.path.join(self.dir, "T.DBF")
        subprocess.run([GENTABLE, self.table, "--records", "60", "--deleted", "15", "--memo",
                        "--level", "4", "--index", "NAME:NAME", "--index", "BAL-:BALANCE",
                        "--index", "CITY!:CITY", "--seed", "11"], check=True, capture_output=True)
        self.dbf = Dbf(self.table)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def check(self):
        r = run("check", "--json", self.table)
        return r.returncode, json.loads(r.stdout) if r.stdout else None, r.stderr

    def memo_records(self):
        return [n for n in range(1, 61) if self.dbf.get(n, "NOTES").strip()]

    def test_healthy_tables_of_every_kind_pass(self):
        tables = [self.table]
        for level, index in [("3", "N.NDX:NAME"), ("25", "NAME:NAME"), ("7", "D-:JOINED")]:
            t = os.path.join(self.dir, "L" + level + ".DBF")
            subprocess.run([GENTABLE, t, "--records", "80", "--deleted", "10", "--memo", "--level",
                            level, "--index", index, "--seed", level], check=True, capture_output=True)
            tables.append(t)
        samples = os.path.join(self.dir, "samples")
        shutil.copytree(os.path.join(DATA, "dbase"), samples)
        # dbase_30 and calls are Visual FoxPro, a kind the engine refuses;
        # dbase_8c's memo file is not published.
        tables += [p for p in sorted(glob.glob(os.path.join(samples, "*.dbf")))
                   if os.path.basename(p) not in ("dbase_30.dbf", "calls.dbf", "dbase_8c.dbf")]
        before = digests(samples)
        for t in tables:
            with self.subTest(table=os.path.basename(t)):
                r = run("check", t)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("healthy", r.stdout)
        self.assertEqual(digests(samples), before)

    def test_each_kind_of_damage_is_named_with_its_file_and_place(self):
        memo = self.memo_records()

        def stale_key():
            self.dbf.put(4, "NAME", "ZZZZ STALE".ljust(30))

        def truncate_index():
            with open(os.path.join(self.dir, "T.MDX"), "r+b") as f:
                f.truncate(1024 + 512)

        # (name, damage, file, place contains, what contains)
        cases = [
            ("deletion flag", lambda: self.dbf.put(3, None, "X"), "T.DBF", "record 3", "deletion flag"),
            ("number", lambda: self.dbf.put(5, "BALANCE", "12a.45"), "T.DBF", "record 5, field BALANCE",
             "not a number"),
            ("date", lambda: self.dbf.put(7, "JOINED", "20241399"), "T.DBF", "record 7, field JOINED",
             "not a date"),
            ("logical", lambda: self.dbf.put(8, "ACTIVE", "x"), "T.DBF", "record 8, field ACTIVE",
             "not a logical"),
            ("memo past the end", lambda: self.dbf.put(memo[0], "NOTES", "999999"), "T.DBT",
             "record %d, field NOTES, block 999999" % memo[0], ""),
            ("memo pointer text", lambda: self.dbf.put(memo[0], "NOTES", "12x"), "T.DBF",
             "record %d, field NOTES" % memo[0], "not a block number"),
            ("shared memo block", lambda: self.dbf.put(memo[1], "NOTES", self.dbf.get(memo[0], "NOTES")),
             "T.DBT", "record %d, field NOTES" % memo[1], "also the memo of record %d" % memo[0]),
            ("count below the file", lambda: self.dbf.set_count(57), "T.DBF", "", "3 whole records more"),
            ("count past the file", lambda: self.dbf.set_count(70), "T.DBF", "", "shorter than"),
            ("stale key", stale_key, "T.MDX", "tag NAME", "entry"),
            ("truncated index", truncate_index, "T.MDX", "", "corrupt"),
            ("absent index", lambda: os.remove(os.path.join(self.dir, "T.MDX")), "T.MDX", "", "absent"),
        ]
        pristine = os.path.join(self.dir, "pristine")
        os.mkdir(pristine)
        for name in os.listdir(self.dir):
            if name.startswith("T."):
                shutil.copy(os.path.join(self.dir, name), pristine)
        for name, damage, file, place, what in cases:
            with self.subTest(damage=name):
                for n in os.listdir(pristine):
                    shutil.copy(os.path.join(pristine, n), self.dir)
                damage()
                before = digests(self.dir)
                code, report, err = self.check()
                self.assertEqual(code, 1, err)
                self.assertEqual(digests(self.dir), before)  # read only
                hits = [p for p in report["problems"] if os.path.basename(p["file"]) == file
                        and place in p["place"] and what in p["what"]]
                self.assertTrue(hits, report["problems"])
                self.assertNotEqual(report["result"], 0)

    def test_exit_statuses_and_the_batch_of_check(self):
        bad = os.path.join(self.dir, "BAD.DBF")
        shutil.copy(self.table, bad)
        shutil.copy(os.path.join(self.dir, "T.DBT"), os.path.join(self.dir, "BAD.DBT"))
        Dbf(bad).put(2, None, "?")
        log = os.path.join(self.dir, "check.log")
        r = run("check", "--log", log, self.table, bad)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("T.DBF: healthy", r.stdout)
        self.assertIn("BAD.DBF: record 2: deletion flag", r.stdout)
        with open(log) as f:
            self.assertEqual([json.loads(l)["result"] for l in f], [0, 0x2302])
        r = run("check", self.table, os.path.join(self.dir, "NONE.DBF"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("Table does not exist", r.stderr)


class CheckParadox(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-check-px-")
        self.table = os.path.join(self.dir, "P.db")
        subprocess.run([GENTABLE, self.table, "--paradox", "--records", "300", "--blob", "--seed", "5"],
                       check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_healthy_samples_pass_and_encrypted_ones_cannot_be_checked(self):
        samples = os.path.join(self.dir, "samples")
        shutil.copytree(os.path.join(DATA, "paradox"), samples)
        tables = [self.table] + sorted(glob.glob(os.path.join(samples, "*", "*.[dD][bB]")))
        before = digests(os.path.join(samples, "db"))
        for t in tables:
            with self.subTest(table=os.path.relpath(t, self.dir)):
                r = run("check", t)
                expected = 2 if "encrypt" in t else 0
                self.assertEqual(r.returncode, expected, r.stdout + r.stderr)
        self.assertEqual(digests(os.path.join(samples, "db")), before)

    def test_damage_is_named_with_its_file(self):
        def poke(offset, data):
            with open(self.table, "r+b") as f:
                f.seek(offset)
                f.write(data)

        def cut_blobs():
            with open(os.path.join(self.dir, "P.mb"), "r+b") as f:
                f.truncate(4096)

        # (name, damage, file, what contains)
        cases = [
            ("record count", lambda: poke(6, struct.pack("<I", 299)), "P.db", "chain holds 300"),
            ("first block off the file", lambda: poke(0x0E, struct.pack("<H", 0x7FFF)), "P.db", ""),
            ("blob file cut short", cut_blobs, "P.mb", ""),
        ]
        pristine = os.path.join(self.dir, "pristine")
        os.mkdir(pristine)
        for n in os.listdir(self.dir):
            if n.startswith("P."):
                shutil.copy(os.path.join(self.dir, n), pristine)
        for name, damage, file, what in cases:
            with self.subTest(damage=name):
                for n in os.listdir(pristine):
                    shutil.copy(os.path.join(pristine, n), self.dir)
                damage()
                r = run("check", "--json", self.table)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                problems = json.loads(r.stdout)["problems"]
                self.assertTrue([p for p in problems if os.path.basename(p["file"]) == file
                                 and what in p["what"]], problems)

    def test_every_index_is_compared_with_the_records(self):
        # AREACODES: a keyed table of 370 records in 4 blocks, its primary
        # index (5-byte keys) and a composite index (.XG0 records of 10 bytes
        # in one block, its tree .YG0 with 8-byte keys).
        folder = os.path.join(self.dir, "idx")
        pristine = os.path.join(DATA, "paradox", "db")
        table = os.path.join(folder, "AREACODES.DB")
        header = 2048
        with open(os.path.join(pristine, "AREACODES.XG0"), "rb") as f:
            entry_201 = f.read()[header + 6 + 10 * 200:header + 6 + 10 * 201]

        def poke(name, offset, data):
            with open(os.path.join(folder, name), "r+b") as f:
                f.seek(offset)
                f.write(data)

        def px_short(v):
            return struct.pack(">H", v ^ 0x8000)

        # (damage, file named, words in its place and text)
        cases = [
            ("primary entry's count", lambda: poke("AREACODES.PX", header + 6 + 5 + 2, px_short(100)),
             "AREACODES.PX", "tree block 1, entry 1: counts 100 records; AREACODES.DB block 1 holds 99"),
            ("primary entry's key", lambda: poke("AREACODES.PX", header + 6 + 11, b"7"),
             "AREACODES.PX", "entry 2: holds the key"),
            ("tree entry names another block", lambda: poke("AREACODES.YG0", header + 6 + 8, px_short(5)),
             "AREACODES.YG0", "names AREACODES.XG0 block 5"),
            ("index entry of no record", lambda: poke("AREACODES.XG0", header + 6 + 10 * 7, b"ZZ"),
             "AREACODES.XG0", "X block 1, entry 8: holds 'ZZ"),
            ("index entry dropped", lambda: poke("AREACODES.XG0", header + 4, struct.pack("<H", 368 * 10)),
             "AREACODES.XG0", "has no entry in index"),
            ("index count", lambda: poke("AREACODES.XG0", 6, struct.pack("<I", 371)),
             "AREACODES.XG0", "the header counts 371 entries, the file holds 370"),
            ("entry 201 over entry 1", lambda: poke("AREACODES.XG0", header + 6, entry_201),
             "AREACODES.XG0", "X block 1, entry 2: out of index order"),
            ("entry 201 over entry 1", lambda: poke("AREACODES.XG0", header + 6, entry_201),
             "AREACODES.XG0", "a second time"),
            ("records out of key order", lambda: poke("AREACODES.DB", header + 6, b"999"),
             "AREACODES.DB", "(data block 1): out of key order"),
        ]
        for name, damage, file, words in cases:
            with self.subTest(damage=name):
                shutil.rmtree(folder, ignore_errors=True)
                os.mkdir(folder)
                for n in glob.glob(os.path.join(pristine, "AREACODES.*")):
                    shutil.copy(n, folder)
                self.assertEqual(run("check", table).returncode, 0)
                damage()
                r = run("check", "--json", table)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                problems = json.loads(r.stdout)["problems"]
                self.assertTrue([p for p in problems if os.path.basename(p["file"]) == file
                                 and words in p["place"] + ": " + p["what"]], problems)


if __name__ == "__main__":
    unittest.main(verbosity=2)
