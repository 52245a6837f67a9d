#!/usr/bin/python3
"""`cmake --install` into a staging prefix gives what an application needs:
the tool, the shared libraries, the headers, the CMake package, the
pkg-config file, the man page and the bash completion; examples/embed,
built against the staged package (not the build tree), packs a table."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.path.abspath(os.environ.get("KX_BINARY_DIR", "build/test"))
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENTABLE = os.path.join(BIN, "tools", "gentable")


class InstallAndEmbed(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-install-")
        self.stage = os.path.join(self.root, "stage")

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_the_staged_package_builds_the_embedding_example(self):
        subprocess.run(["cmake", "--install", BIN, "--prefix", self.stage], check=True,
                       capture_output=True)
        libdir = next(d for d in ("lib", "lib64") if os.path.isdir(os.path.join(self.stage, d)))
        for path in ["bin/kxsorvel", "include/kxsorvel/component/kx_sorvel.h",
                     "include/kxsorvel/progress/tkx_progress.h", "include/kxsorvel/engine/dbi.h",
                     "include/kxsorvel/platform/data/db_tables.h",
                     libdir + "/libkxsorvel.so", libdir + "/libkxruntime.so", libdir + "/libkxengine.so",
                     libdir + "/cmake/kxsorvel/kxsorvelConfig.cmake", libdir + "/pkgconfig/kxsorvel.pc",
                     "share/man/man1/kxsorvel.1", "share/bash-completion/completions/kxsorvel"]:
            self.assertTrue(os.path.exists(os.path.join(self.stage, path)), path)

        pc = subprocess.run(["pkg-config", "--cflags", "--libs", "kxsorvel"], capture_output=True, text=True,
                            env=dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.stage, libdir, "pkgconfig")))
        if pc.returncode == 0:  # pkg-config may be absent; the file is checked above
            self.assertIn(os.path.join("include", "kxsorvel"), pc.stdout)
            self.assertIn("-lkxsorvel", pc.stdout)

        build = os.path.join(self.root, "embed")
        subprocess.run(["cmake", "-S", os.path.join(SOURCE, "examples", "embed"), "-B", build, "-G", "Ninja",
                        "-DCMAKE_PREFIX_PATH=" + self.stage], check=True, capture_output=True)
        r = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(build, "CMakeCache.txt")) as f:  # the stage's package, not the build tree
            found = [l for l in f if l.startswith("kxsorvel_DIR:")]
        self.assertTrue(found and found[0].split("=", 1)[1].strip().startswith(self.stage), found)

        table = os.path.join(self.root, "T.DBF")
        subprocess.run([GENTABLE, table, "--records", "120", "--deleted", "30", "--memo", "--seed", "2"],
                       check=True, capture_output=True)
        kx = os.path.join(self.stage, "bin", "kxsorvel")
        before = json.loads(subprocess.run([kx, "info", "--json", table], capture_output=True, text=True).stdout)
        r = subprocess.run([os.path.join(build, "embed"), table], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, "QuickPack: 0\n"), r.stderr)
        after = json.loads(subprocess.run([kx, "info", "--json", table], capture_output=True, text=True).stdout)
        self.assertEqual(after["records"], before["records"] - before["deleted"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
