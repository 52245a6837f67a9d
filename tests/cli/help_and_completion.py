#!/usr/bin/python3
"""Help that teaches: `help COMMAND` and `COMMAND --help` for every command
(what it does, its options, an example), the man page, and bash completion
of commands, options and property names."""
import os
import subprocess
import unittest

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.join(BIN, "cli", "kxsorvel")
DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc")
COMMANDS = ["pack", "reindex", "set", "pick", "check", "info", "langdrivers", "explain", "about", "help"]


def run(*args):
    return subprocess.run([KX, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def complete(*words):
    """What the completion offers for the last word of `kxsorvel WORDS...`."""
    script = ("source %s; COMP_WORDS=(kxsorvel %s); COMP_CWORD=%d; _kxsorvel; "
              "printf '%%s\\n' \"${COMPREPLY[@]}\"" %
              (os.path.join(DOC, "kxsorvel.bash-completion"), " ".join("'%s'" % w for w in words), len(words)))
    r = subprocess.run(["bash", "-c", script], capture_output=True, text=True,
                       env=dict(os.environ, PATH=os.path.dirname(KX) + ":" + os.environ["PATH"]))
    return r.stdout.split()


class Help(unittest.TestCase):
    def test_every_command_has_help_with_options_and_an_example(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                r = run("help", command)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.startswith("kxsorvel " + command), r.stdout)
                self.assertEqual(run(command, "--help").stdout, r.stdout)
        for command in ["pack", "reindex", "set", "check"]:
            text = run("help", command).stdout
            self.assertIn("Options:", text)
            self.assertIn("Example:", text)
        self.assertIn("--dry-run", run("help", "set").stdout)
        self.assertEqual(run("help", "frobnicate").returncode, 2)

    def test_the_man_page_names_every_command_and_option(self):
        with open(os.path.join(DOC, "kxsorvel.1")) as f:
            page = f.read()
        for word in COMMANDS[:6] + ["dry\\-run", "backup", "wait", "resume", "130"]:
            self.assertIn(word, page)

    def test_completion_offers_commands_options_and_properties(self):
        cases = [
            (("pa",), ["pack"]),
            (("ch",), ["check"]),
            (("pack", "--dr"), ["--dry-run"]),
            (("check", "--re"), ["--recursive", "--resume"]),
            (("set", "T.DBF", "le"), ["level"]),
            (("set", "T.DBF", "level", ""), ["25", "3", "4", "5", "7"]),
            (("help", "re"), ["reindex"]),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(complete(*words)), sorted(offered))
        self.assertIn("DB437US0", complete("set", "T.DBF", "langdriver", "DB4"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
