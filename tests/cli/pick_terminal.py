#!/usr/bin/python3
"""`kxsorvel pick` in a terminal: the list is drawn, a keystroke chooses.

The tool runs on a pseudo-terminal as a person would run it; typing "7" at
the level picker of a dBASE III table made by python3-dbf changes the table
to level 7 with its records and memos intact.
"""
import json
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import dbf
import dbfread

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.join(BIN, "cli", "kxsorvel")
KXDUMP = os.path.join(BIN, "tools", "kxdump")


def run_on_terminal(args, keys, timeout=20, prompt=b"Select Table Level"):
    """Runs args on a pty; once the screen shows the picker's prompt, types keys."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(args[0], args)
    screen, typed, deadline = b"", False, time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            screen += chunk
        if not typed and prompt in screen:
            os.write(fd, keys)
            typed = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), screen.decode("latin-1")


class PickOnTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-pick-")
        self.table = os.path.join(self.dir, "T.DBF")
        t = dbf.Table(self.table, "NAME C(12); NOTES M", dbf_type="db3", codepage="cp437")
        t.open(dbf.READ_WRITE)
        for i in range(5):
            t.append(("row %d" % i, "note %d " % i * (i + 1)))
        t.close()
        self.before = [dict(r) for r in dbfread.DBF(self.table, encoding="cp437")]

    def tearDown(self):
        shutil.rmtree(self.dir)

    def level(self):
        out = subprocess.run([KX, "info", "--json", self.table], capture_output=True, text=True)
        return json.loads(out.stdout)["level"]

    def test_typing_7_changes_the_level_to_7(self):
        status, screen = run_on_terminal([KX, "pick", "level", self.table], b"7")
        self.assertEqual(status, 0, screen)
        self.assertIn("3", screen)  # the list with the current value
        self.assertEqual(self.level(), 7)
        dumped = json.loads(subprocess.run([KXDUMP, self.table], capture_output=True,
                                           text=True).stdout)
        rows = dumped["records"] if isinstance(dumped, dict) else dumped
        self.assertEqual([r["NOTES"].rstrip() for r in rows],
                         [r["NOTES"].rstrip() for r in self.before])

    def test_escape_applies_nothing(self):
        status, _ = run_on_terminal([KX, "pick", "level", self.table], b"\x1b")
        self.assertEqual(status, 0)
        self.assertEqual(self.level(), 3)


GENTABLE = os.path.join(BIN, "tools", "gentable")
BLOCK_PROMPT = b"Select Block Size"


class PickOnParadoxTable(unittest.TestCase):
    """The pickers on a .db: its level and its block size (kilobytes in the
    engine's properties, bytes in the list) preselected."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-pickpx-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def table(self, level, block):
        path = os.path.join(self.dir, "P%d_%d.db" % (level, block))
        subprocess.run([GENTABLE, path, "--paradox", "--records", "200", "--keyed", "--blob",
                        "--level", str(level), "--block-size", str(block)], check=True,
                       capture_output=True)
        return path

    def info(self, path):
        out = subprocess.run([KX, "info", "--json", path], capture_output=True, text=True)
        return json.loads(out.stdout)

    def test_block_sizes_listed_with_the_current_one_preselected(self):
        for level, block, listed in [(7, 32768, "32768"), (7, 16384, "16384"), (5, 2048, "2048"),
                                     (4, 3072, None)]:
            with self.subTest(level=level, block=block):
                path = self.table(level, block)
                status, screen = run_on_terminal([KX, "pick", "block-size", path[:-3]], b"\x1b",
                                                 prompt=BLOCK_PROMPT)
                self.assertEqual(status, 0, screen)
                entries = [e for e in ("1024", "2048", "4096", "8192", "16384", "32768")
                           if re.search(r"[ >] %s +\|" % e, screen)]
                sixth = ["32768"] if block > 16384 else []
                self.assertEqual(entries, ["1024", "2048", "4096", "8192", "16384"] + sixth)
                if listed:
                    self.assertIn("> " + listed, screen)
                else:  # 3 KiB is no entry: nothing is preselected
                    self.assertNotIn("> ", screen)
                self.assertEqual(self.info(path)["block_size"], block)

    def test_choosing_a_block_size_and_a_level_changes_the_table(self):
        path = self.table(5, 2048)
        status, screen = run_on_terminal([KX, "pick", "block-size", path], b"\x1b[B\r",
                                         prompt=BLOCK_PROMPT)
        self.assertEqual(status, 0, screen)
        self.assertIn("> 5", run_on_terminal([KX, "pick", "level", path], b"\x1b")[1])
        status, screen = run_on_terminal([KX, "pick", "level", path], b"7")
        self.assertEqual(status, 0, screen)
        info = self.info(path)
        self.assertEqual((info["block_size"], info["level"], info["records"]), (4096, 7, 200))


if __name__ == "__main__":
    unittest.main(verbosity=2)
