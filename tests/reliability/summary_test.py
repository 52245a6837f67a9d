#!/usr/bin/env python3
"""The reliability summary must fail a run whose figures show damage, a
shortfall against what was expected, a failed suite or no figures at all."""
import os
import subprocess
import sys
import tempfile
import unittest

SUMMARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "summary.py")

SOUND = {
    "crash-kill": "crash-kill     kills=296 points=148x2 OLD=190 NEW=524 MIXED=0 CORRUPT=0 MISSING=0 "
                  "lost=0 left=0 bad-index=0 recovery-kills=418\n",
    "locks": "locks dBASE: L1-L10 x 2 placements = 600 runs; FILEBUSY where expected 440/440; rewritten "
             "while in use 0; inode, bytes or mtime changed under a holder 0; max time to refuse 18.3 ms "
             "(0 over 50 ms); stale locks after holder kill 0; orphan reads 0\n"
             "locks: mutants caught (F_SETLK variant, no O_CLOEXEC) 2/2\n"
             "locks soak dBASE 2s: 137 reads (2156 busy), 24 property changes and 24 packs ok (11 busy, "
             "0 failed); torn reads 0, orphan reads 0, lost records 0\n",
    "cancel": "test_dbase_pack (__main__.CancelSweep.test_dbase_pack) ... cancel BIG.DBF: 20 runs, 19 cancelled (table old), 1 finished (table new), 0 damaged\n",
    "enospc": "enospc-dbf     levels=130 F*=24-84KiB below: 0x2503 46/46 OLD-intact 46/46; above: NEW "
              "84/84; leaked=0 temps-left=0 flips=0; recovery on a full disk: NEW 5/5\n",
}


class Summary(unittest.TestCase):
    def summarise(self, logs, rcs=None):
        with tempfile.TemporaryDirectory() as d:
            for name, text in logs.items():
                with open(os.path.join(d, name + ".log"), "w") as f:
                    f.write(text)
            for name, rc in (rcs or {}).items():
                with open(os.path.join(d, name + ".rc"), "w") as f:
                    f.write("%d\n" % rc)
            p = subprocess.run([sys.executable, SUMMARY, d], capture_output=True, text=True)
        return p.returncode, p.stdout

    def test_sound_figures_pass_with_one_line_per_suite(self):
        rc, out = self.summarise(SOUND)
        self.assertEqual(rc, 0, out)
        self.assertEqual(len(out.splitlines()), len(SOUND), out)
        self.assertIn("busy-as-expected=440/440 mutants=2/2", out)

    def test_damage_fails_the_run(self):
        cases = [
            ("crash-kill", "MIXED=0", "MIXED=1"),
            ("locks", "orphan reads 0\n", "orphan reads 3\n"),
            ("locks", "440/440", "439/440"),
            ("locks", "2/2", "1/2"),
            ("locks", "lost records 0", "lost records 2"),
            ("cancel", "0 damaged", "1 damaged"),
            ("enospc", "OLD-intact 46/46", "OLD-intact 45/46"),
            ("enospc", "leaked=0", "leaked=4096"),
        ]
        for suite, sound, damaged in cases:
            with self.subTest(suite=suite, figure=damaged):
                logs = dict(SOUND, **{suite: SOUND[suite].replace(sound, damaged)})
                self.assertNotEqual(logs, SOUND)
                rc, out = self.summarise(logs)
                self.assertEqual(rc, 1, out)
                self.assertIn("DAMAGE", out)

    def test_a_failed_suite_or_one_without_figures_fails_the_run(self):
        self.assertEqual(self.summarise(SOUND, {"locks": 1})[0], 1)
        rc, out = self.summarise(dict(SOUND, fuzz="fuzz: no clang++\n"))
        self.assertEqual(rc, 1)
        self.assertIn("fuzz           lines=0 rc=0 NO-FIGURES", out)


if __name__ == "__main__":
    unittest.main()
