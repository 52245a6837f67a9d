#!/usr/bin/python3
"""What the changing commands say they did, and runs over several tables:
the summary (text, --json, --quiet), folders and --recursive, --log and
--resume, and the exit status of a batch with a failure in it."""
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.join(BIN, "cli", "kxsorvel")
GENTABLE = os.path.join(BIN, "tools", "gentable")
DATA = os.path.join(os.path.dirname(__file__), "..", "data")


def run(*args):
    return subprocess.run([KX, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def gen(path, *args):
    subprocess.run([GENTABLE, path, *args], check=True, capture_output=True)


def read_log(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


class Summary(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-batch-")
        self.memo = os.path.join(self.dir, "MEMO.DBF")
        self.indexed = os.path.join(self.dir, "IDX.DBF")
        gen(self.memo, "--records", "200", "--deleted", "40", "--memo", "--level", "4", "--seed", "7")
        gen(self.indexed, "--records", "120", "--deleted", "20", "--level", "3",
            "--index", "NAMES.NDX:NAME", "--seed", "3")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_json_summary_counts_what_each_command_changed(self):
        # (args, table, records dropped, index files rebuilt)
        cases = [
            (("pack",), self.memo, True, []),
            (("pack",), self.indexed, True, ["NAMES.NDX"]),
            (("reindex",), self.indexed, False, ["NAMES.NDX"]),
            (("set", "--json", self.memo, "level", "7"), None, False, []),
        ]
        for args, table, drops, rebuilt in cases:
            with self.subTest(args=args, table=table):
                full = [args[0], "--json", *args[1:], table] if table else list(args)
                table = table or self.memo
                before = json.loads(run("info", "--json", table).stdout)
                r = run(*full)
                self.assertEqual(r.returncode, 0, r.stderr)
                s = json.loads(r.stdout)
                after = json.loads(run("info", "--json", table).stdout)
                self.assertEqual(s["result"], 0)
                self.assertEqual((s["records_before"], s["records_after"]),
                                 (before["records"], after["records"]))
                if drops:
                    self.assertEqual(s["records_after"], before["records"] - before["deleted"])
                self.assertEqual((s["bytes_before"], s["bytes_after"]), (before["bytes"], after["bytes"]))
                self.assertEqual(s["indexes_rebuilt"], rebuilt)
                for f in s["files"]:
                    self.assertEqual(f["bytes_after"], os.path.getsize(os.path.join(self.dir, f["name"])))

    def test_text_summary_names_each_file_and_quiet_prints_nothing(self):
        r = run("pack", self.indexed)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertRegex(lines[0], r"IDX.DBF: pack done in [0-9.]+ s: records 120 -> 100, bytes \d+ -> \d+, "
                                   r"1 index file rebuilt")
        self.assertTrue(any(l.split()[0] == "IDX.DBF" and l.endswith("bytes") for l in lines[1:]))
        self.assertIn("rebuilt", lines[-1])
        r = run("reindex", "--quiet", self.indexed)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        self.assertEqual(run("pack", "--quiet", "--json", self.indexed).returncode, 2)

    def test_folder_batch_logs_every_table_and_resume_skips_the_done(self):
        sub = os.path.join(self.dir, "sub")
        os.mkdir(sub)
        nested = os.path.join(sub, "NESTED.DBF")
        gen(nested, "--records", "50", "--deleted", "10", "--seed", "5")
        missing = os.path.join(self.dir, "GONE.DBF")
        log = os.path.join(self.dir, "run.log")

        r = run("pack", "--log", log, self.dir)  # not recursive: the sub folder's table is left
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.path.basename(e["table"]) for e in read_log(log)), ["IDX.DBF", "MEMO.DBF"])

        r = run("pack", "--recursive", "--log", log, "--resume", log, self.dir, missing)
        self.assertEqual(r.returncode, 1)  # the missing table fails, the others still run
        self.assertIn("already done", r.stdout)
        entries = read_log(log)
        self.assertEqual([(os.path.basename(e["table"]), e["result"]) for e in entries[2:]],
                         [("NESTED.DBF", 0), ("GONE.DBF", 0x2205)])
        keys = {"table", "operation", "result", "text", "records_before", "records_after",
                "bytes_before", "bytes_after", "seconds"}
        for e in entries:
            self.assertTrue(keys <= set(e), e)
        self.assertEqual(entries[2]["records_before"], 50)
        self.assertLess(entries[2]["records_after"], 50)
        self.assertEqual(entries[3]["text"], "Table does not exist.")
        self.assertIn("4 tables: 1 done, 1 failed, 2 skipped", r.stdout)

        # Another operation is not "done" by the log of a pack.
        r = run("reindex", "--quiet", "--resume", log, self.indexed)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_set_over_several_tables_and_a_refused_value_in_the_log(self):
        log = os.path.join(self.dir, "set.log")
        r = run("set", "--log", log, self.memo, self.indexed, "level", "9")
        self.assertEqual(r.returncode, 1)
        self.assertEqual([e["result"] for e in read_log(log)], [0x2712, 0x2712])
        r = run("set", "--quiet", "--log", log, self.memo, self.indexed, "level", "7")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([e["operation"] for e in read_log(log)[2:]], ["set level 7"] * 2)

    def test_usage_problems_exit_2(self):
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        for args in [("pack", empty), ("pack", "--resume", os.path.join(self.dir, "nolog"), self.memo),
                     ("set", self.memo, "level"), ("pack", "--log")]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
