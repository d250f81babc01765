#!/usr/bin/env python3
"""unreached.py on a small program built as korvex-trimmed is: an entry, and
an archive with one file that the program calls into, one function of it
that only a test would call, and one file that nothing pulls in."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COMPILER, ARCHIVER = sys.argv[1], sys.argv[2]

FILES = {
    "app/main.cpp": "int Used(); int main() { return Used(); }\n",
    "layer/used.cpp": ("static int counter;\n"
                       "int Helper() { return 1; }\n"
                       "int Used() { return Helper(); }\n"
                       "int OnlyTests() { return ++counter; }\n"),
    "layer/unlinked.cpp": "int NeverPulledIn() { return 3; }\n",
}
FLAGS = ["-O0", "-g0", "-ffunction-sections", "-fdata-sections"]


def build(scratch):
    objects = {}
    for name, text in FILES.items():
        path = os.path.join(scratch, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        objects[name] = path + ".o"
        subprocess.run([COMPILER, *FLAGS, "-c", path, "-o", objects[name]], check=True)
    archive = os.path.join(scratch, "liblayer.a")
    subprocess.run([ARCHIVER, "rcs", archive, objects["layer/used.cpp"],
                    objects["layer/unlinked.cpp"]], check=True)
    program = os.path.join(scratch, "program")
    subprocess.run([COMPILER, "-no-pie", objects["app/main.cpp"], archive, "-o", program,
                    "-Wl,--gc-sections", f"-Wl,-Map={program}.map"], check=True)
    with open(program + ".sources", "w") as f:
        f.write("\n".join(FILES) + "\n")
    return program + ".map"


class Unreached(unittest.TestCase):
    def test_names_only_what_the_program_never_calls(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = subprocess.run([sys.executable, os.path.join(HERE, "unreached.py"),
                                     build(scratch), "."], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("layer/used.cpp: OnlyTests()", result.stdout)
        # What only the test-only function uses goes with it.
        self.assertIn("layer/used.cpp: counter", result.stdout)
        for reached in ("Used()", "Helper()", "main", "NeverPulledIn"):
            self.assertNotIn(f": {reached}", result.stdout)

    def test_a_folder_limits_what_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = subprocess.run([sys.executable, os.path.join(HERE, "unreached.py"),
                                     build(scratch), "app"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
