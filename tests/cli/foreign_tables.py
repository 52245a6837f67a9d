#!/usr/bin/python3
"""Tables other xBase programs write, as the tool meets them: wide character
fields, records with bytes no field describes, headers without a terminator,
level 7 driver names, .mdx files without tags, memos that fill their blocks.
Each fixture is written byte by byte here (tests/data/README.md)."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import dbfread  # noqa: E402
from foreign_dbf import field, field7, write_dbf  # noqa: E402

BIN = os.environ.get("KX_BINARY_DIR", "build/test")
KX = os.path.abspath(os.path.join(BIN, "cli", "kxsorvel"))
GENTABLE = os.path.abspath(os.path.join(BIN, "tools", "gentable"))


def run(*args):
    return subprocess.run([KX, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def info(path):
    r = run("info", "--json", path)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def records(path):
    """The records of a table, flags included, as its header places them."""
    data = read(path)
    count, hlen, rlen = struct.unpack_from("<IHH", data, 4)
    return [data[hlen + i * rlen:hlen + (i + 1) * rlen] for i in range(count)]


def dbt4(memos, block=512):
    """A dBASE IV memo file: each memo starts a block, FF FF 08 00 and a
    length that counts the 8 header bytes; no end mark when the text fills
    its blocks, as the older writers left it."""
    out = bytearray(block)
    struct.pack_into("<I", out, 20, block)
    pointers = []
    for text in memos:
        pointers.append(len(out) // block)
        memo = b"\xff\xff\x08\x00" + struct.pack("<I", len(text) + 8) + text
        if len(memo) % block:
            memo += b"\x1f"
        out += memo.ljust(-(-len(memo) // block) * block, b"\0")
    struct.pack_into("<I", out, 0, len(out) // block)
    return bytes(out), pointers


def dbt3(memos):
    out = bytearray(512)
    pointers = []
    for text in memos:
        pointers.append(len(out) // 512)
        memo = text + b"\x1a\x1a"
        out += memo.ljust(-(-len(memo) // 512) * 512, b"\0")
    struct.pack_into("<I", out, 0, len(out) // 512)
    return bytes(out), pointers


class ForeignTables(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kx-foreign-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_refused(self, args, code, words, table):
        before = {n: read(self.path(n)) for n in os.listdir(self.dir)}
        r = run(*args)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(code, r.stderr)
        for w in words:
            self.assertIn(w, r.stderr)
        self.assertEqual({n: read(self.path(n)) for n in os.listdir(self.dir)}, before, table)

    def wide_table(self):
        # A C field of 4 + 256 x 1 = 260 in records of 358 bytes.
        path = self.path("WIDE.DBF")
        rows = [b"%04d" % i + (b"text %d " % i * 40)[:260].ljust(260, b".") + b"T%03d" % i
                for i in range(4)]
        write_dbf(path, [field("ID", "C", 4), field("TEXT", "C", 260), field("TAIL", "C", 4)],
                  rows)
        self.assertEqual(read(path)[32 + 32 + 16:32 + 32 + 18], b"\x04\x01")
        return path, rows

    def test_wide_character_fields_are_read_and_kept_whole(self):
        path, rows = self.wide_table()
        described = info(path)
        self.assertEqual([f["length"] for f in described["fields"]], [4, 260, 4])
        self.assertEqual(described["fields_record_length"], described["record_length"])
        for level in ("4", "5", "7"):
            with self.subTest(level=level):
                self.assert_refused(("set", path, "level", level), "0x3004", ["'TEXT'", "260"],
                                    "a level that cannot hold the field")
        r = run("set", path, "level", "25")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([rec[1:] for rec in records(path)], rows)
        texts = [rec["TEXT"] for rec in dbfread.DBF(path, encoding="cp1252")]
        self.assertEqual(texts, [row[4:264].decode().rstrip() for row in rows])
        r = run("set", path, "level", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([rec[1:] for rec in records(path)], rows)

    def test_junk_in_the_decimal_byte_of_a_narrow_field_is_not_a_width(self):
        path = self.path("JUNK.DBF")
        write_dbf(path, [field("NAME", "C", 10, decimals=0x20)], [b"abc"], record_length=11)
        self.assertEqual(info(path)["fields"][0]["length"], 10)

    def test_bytes_no_field_describes_are_kept_or_the_rewrite_refused(self):
        path = self.path("EXTRA.DBF")
        write_dbf(path, [field("ID", "C", 10)], [b"abcdefghijHIDDEN"] * 3, record_length=17)
        self.assertEqual(info(path)["fields_record_length"], 11)
        text = run("info", path).stdout
        self.assertIn("add up to 11", text)
        for args in (("set", path, "level", "4"), ("set", path, "langdriver", "DB437US0")):
            with self.subTest(args=args):
                self.assert_refused(args, "0x2306", ["17", "11"], "refused untouched")
        r = run("pack", path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([rec[1:] for rec in records(path)], [b"abcdefghijHIDDEN"] * 3)

    def test_a_pack_that_renumbers_memos_refuses_bytes_no_field_describes(self):
        path = self.path("EXTRAM.DBF")
        memo, pointers = dbt3([b"one"])
        with open(self.path("EXTRAM.DBT"), "wb") as f:
            f.write(memo)
        write_dbf(path, [field("ID", "C", 4), field("NOTE", "M", 10)],
                  [b"abcd%10dXYZ" % pointers[0]], version=0x83, record_length=18)
        self.assert_refused(("pack", path), "0x2306", [], "a pack that looks inside records")

    def test_a_field_list_without_terminator_ends_at_the_header_length(self):
        path = self.path("NOTERM.DBF")
        write_dbf(path, [field("ID", "C", 10)], [b"0123456789", b"abcdefghij"], terminator=False)
        self.assertEqual(struct.unpack_from("<H", read(path), 8)[0], 64)
        self.assertEqual([f["name"] for f in info(path)["fields"]], ["ID"])
        for args in (("pack", path), ("set", path, "level", "4")):
            r = run(*args)
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([rec[1:] for rec in records(path)], [b"0123456789", b"abcdefghij"])

    def test_level_3_takes_back_n20(self):
        path = self.path("MONEY.DBF")
        rows = [b"1.50".rjust(20), b"-1234567890123456.25", b"0.00".rjust(20)]
        write_dbf(path, [field("MONEY", "N", 20, 2)], rows)
        for level in ("4", "3", "7", "3"):
            r = run("set", path, "level", level)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual([rec[1:] for rec in records(path)], rows)
        self.assertEqual(info(path)["level"], 3)

    def test_level_3_without_memo_file_records_no_driver_and_says_so(self):
        path = self.path("L3.DBF")
        subprocess.run([GENTABLE, path, "--records", "20", "--level", "3"], check=True,
                       capture_output=True)
        self.assertEqual(read(path)[29], 0)
        self.assert_refused(("set", path, "langdriver", "DBWINUS0"), "0x3001",
                            ["level 4"], "a change that would do nothing")

    def test_level_7_driver_is_read_and_written_by_name(self):
        for name, code_page in ((b"DB437US0".ljust(32, b" "), "cp437"),
                                (b"DB850ZZ0", "cp850")):
            with self.subTest(name=name):
                path = self.path("L7.DBF")
                text = "Café Noël"
                write_dbf(path, [field7("NAME", "C", 12)], [text.encode(code_page)],
                          version=0x04, lang_name=name)
                r = run("set", path, "langdriver", "DBWINUS0")
                self.assertEqual(r.returncode, 0, r.stderr)
                data = read(path)
                self.assertEqual(data[32:64], b"DBWINUS0".ljust(32, b"\0"))
                self.assertEqual(data[29], 0x57)
                self.assertEqual(records(path)[0][1:], text.encode("cp1252").ljust(12))
                self.assertEqual(info(path)["language_driver"], "DBWINUS0")

    def test_levels_the_file_cannot_tell_apart_are_said(self):
        path = self.path("L4.DBF")
        subprocess.run([GENTABLE, path, "--records", "20", "--level", "4"], check=True,
                       capture_output=True)
        r = run("set", path, "level", "5")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("reads as level 4 (or 5", r.stdout)
        self.assertEqual(info(path)["levels_alike"], [5])
        self.assertIn("level 4 (or 5", run("info", path).stdout)

    def mdx_without_tags(self, stem):
        h = bytearray(544)
        h[0] = 2
        h[4:4 + len(stem)] = stem.encode()
        struct.pack_into("<HHBBB", h, 20, 2, 1024, 1, 48, 32)
        struct.pack_into("<I", h, 32, 4)
        with open(self.path(stem + ".MDX"), "wb") as f:
            f.write(h)

    def test_an_mdx_without_tags_is_valid_and_makes_the_table_dbase(self):
        # Byte 29 0x03 is a FoxPro code-page mark, but the .mdx says dBASE.
        for stem, ldid in (("NOTAGS", 0x57), ("MARKED", 0x03)):
            with self.subTest(stem=stem):
                path = self.path(stem + ".DBF")
                write_dbf(path, [field("ID", "C", 10)], [b"r1", b"r2"], flags=1, ldid=ldid)
                self.mdx_without_tags(stem)
                described = info(path)
                self.assertEqual((described["type"], described["level"]), ("DBASE", 4))
                self.assertEqual(described["index_files"], [self.path(stem + ".MDX")])
                for op in ("pack", "reindex"):
                    r = run(op, path)
                    self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(struct.unpack_from("<H", read(self.path(stem + ".MDX")), 28)[0],
                                 0)

    def memo_table(self, version, memo_file, texts):
        path = self.path("NOTES.DBF")
        memo, pointers = memo_file(texts)
        with open(self.path("NOTES.DBT"), "wb") as f:
            f.write(memo)
        write_dbf(path, [field("ID", "C", 4), field("NOTE", "M", 10)],
                  [b"%04d%10d" % (i, p) for i, p in enumerate(pointers)], version=version,
                  ldid=0x57 if version == 0x8B else 0)
        return path

    def test_dbase_iv_memos_that_fill_their_blocks_end_with_the_mark(self):
        texts = [b"x" * 504, b"y" * 1016, b"short", b"z" * 503]
        # A pack copies dBASE IV memos; a level change writes them anew.
        for version, memo_file, change in ((0x8B, dbt4, ("pack",)),
                                           (0x83, dbt3, ("set", "level", "4"))):
            with self.subTest(version=version):
                path = self.memo_table(version, memo_file, texts)
                r = run(change[0], path, *change[1:])
                self.assertEqual(r.returncode, 0, r.stderr)
                memo = read(self.path("NOTES.DBT"))
                for rec in dbfread.DBF(path, raw=True):
                    block = int(rec["NOTE"])
                    length = struct.unpack_from("<I", memo, block * 512 + 4)[0]
                    self.assertEqual(memo[block * 512 + length], 0x1F)
                self.assertEqual([rec["NOTE"] for rec in dbfread.DBF(path)],
                                 [t.decode() for t in texts])

    def test_files_given_where_a_table_is_expected_are_named_by_what_they_are(self):
        subprocess.run([GENTABLE, self.path("PK.db"), "--paradox", "--records", "3", "--keyed",
                        "--blob"], check=True, capture_output=True)
        shutil.copy(self.path("PK.db"), self.path("PX.DBF"))
        write_dbf(self.path("VFP.DBF"), [field("ID", "C", 4)], [b"1"], version=0x30)
        for name, words in (("PX.DBF", ["0x270E", "is a Paradox table", "'PX.db'"]),
                            ("PK.px", ["0x270E", "Paradox primary index", "'PK.db'"]),
                            ("PK.mb", ["0x270E", "Paradox blob file", "'PK.db'"]),
                            ("VFP.DBF", ["0x3001", "Visual FoxPro table (version byte 0x30)"])):
            for op in ("info", "pack", "check"):
                with self.subTest(name=name, op=op):
                    before = read(self.path(name))
                    r = run(op, self.path(name))
                    self.assertNotEqual(r.returncode, 0)
                    for w in words:
                        self.assertIn(w, r.stderr)
                    self.assertNotIn("Corrupt", r.stderr)
                    self.assertEqual(read(self.path(name)), before)

    def test_info_json_gives_field_names_as_the_code_page_reads_them(self):
        # 0xC9 is É in code page 1252 (DBWINUS0), 0x82 is é in 437; 0x81 has
        # no character in 1252 and is given as its byte.
        for ldid, names, shown in ((0x57, [b"CAF\xc9", b"X\x81"], ["CAFÉ", "X\\x81"]),
                                   (0x01, [b"CAF\x82"], ["CAFé"])):
            with self.subTest(ldid=ldid):
                path = self.path("NAMES.DBF")
                write_dbf(path, [field(n, "C", 4) for n in names], [b"abcd" * len(names)],
                          ldid=ldid)
                r = subprocess.run([KX, "info", "--json", path], capture_output=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                text = r.stdout.decode("utf-8")  # strict: raw bytes would fail here
                self.assertNotIn("\ufffd", text)
                self.assertEqual([f["name"] for f in json.loads(text)["fields"]], shown)

    def test_a_missing_memo_file_is_listed_and_every_change_refused(self):
        memo, pointers = dbt3([b"one"])
        path = self.path("NOMEMO.DBF")
        write_dbf(path, [field("ID", "C", 4), field("NOTE", "M", 10)],
                  [b"abcd%10d" % pointers[0]], version=0x83)
        described = info(path)
        self.assertEqual((described["memo_file"], described["missing_memo_file"]),
                         (None, self.path("NOMEMO.DBT")))
        self.assertIn("NOMEMO.DBT (missing", run("info", path).stdout)
        for args in (("pack", path), ("reindex", path), ("set", path, "level", "4"),
                     ("set", path, "langdriver", "DB437US0")):
            with self.subTest(args=args):
                self.assert_refused(args, "0x2209", ["'NOMEMO.DBT'", "put it back"],
                                    "refused untouched")

    def test_paths_print_as_given(self):
        subprocess.run([GENTABLE, self.path("T.DBF"), "--records", "3", "--memo", "--level", "4"],
                       check=True, capture_output=True)
        os.remove(self.path("T.DBT"))
        for given in ("T.DBF", "./T.DBF", ".//T.DBF"):
            with self.subTest(given=given):
                folder = given[:-len("T.DBF")]
                out = subprocess.run([KX, "info", given], cwd=self.dir, capture_output=True,
                                     text=True).stdout
                self.assertIn("table            %s\n" % given, out)
                self.assertIn("memo file        %sT.DBT (missing" % folder, out)
                r = subprocess.run([KX, "pack", given], cwd=self.dir, capture_output=True,
                                   text=True)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.startswith("kxsorvel: %s: " % given), r.stderr)
                self.assertNotIn(self.dir, r.stderr)
        r = run("info", "//nonexistent-kx.dbf")
        self.assertTrue(r.stderr.startswith("kxsorvel: //nonexistent-kx.dbf: "), r.stderr)

    def test_an_index_key_naming_a_missing_field_names_it(self):
        path = self.path("KF.DBF")
        subprocess.run([GENTABLE, path, "--records", "5", "--level", "4", "--index", "BYNAME:NAME"],
                       check=True, capture_output=True)
        data = bytearray(read(path))
        self.assertEqual(data[64:68], b"NAME")
        data[64:68] = b"NAMX"  # the tag's key now names no field of the table
        with open(path, "wb") as f:
            f.write(data)
        for op in ("reindex", "pack"):
            with self.subTest(op=op):
                self.assert_refused((op, path), "0x3002",
                                    ["cannot be built as it is defined", "unknown field NAME"],
                                    "refused untouched")

    def test_reindex_without_indexes_says_there_was_nothing_to_rebuild(self):
        path = self.path("NOIDX.DBF")
        write_dbf(path, [field("ID", "C", 4)], [b"1", b"2"])
        before = read(path)
        r = run("reindex", path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("nothing to rebuild: the table has no index files", r.stdout)
        self.assertEqual(read(path), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
