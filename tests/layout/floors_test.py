#!/usr/bin/env python3
"""The floor check on small trees of its own: each case writes a few files and
the dependency file a compile of them would leave, and expects the check's
verdict."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (files with their includes, the compiled source, expected failure or None)
CASES = {
    "a downward include passes": (
        {"platform/linux/win32/windows.cpp": ['"platform/linux/base/text.h"'],
         "platform/linux/base/text.h": []},
        "platform/linux/win32/windows.cpp", None),
    "an include up a floor fails, named at the header that makes it": (
        {"platform/linux/win32/windows.cpp": ['"platform/linux/base/counted.h"'],
         "platform/linux/base/counted.h": ['"platform/linux/probe/state.h"'],
         "platform/linux/probe/state.h": []},
        "platform/linux/win32/windows.cpp",
        "platform/linux/base/counted.h includes platform/linux/probe/state.h"),
    "an include across one floor fails": (
        {"platform/linux/d3dx11/d3dx11.cpp": ['"platform/linux/win32/process.h"'],
         "platform/linux/win32/process.h": []},
        "platform/linux/d3dx11/d3dx11.cpp",
        "platform/linux/d3dx11/ may not include platform/linux/win32/"),
    "the program may not reach into the layer": (
        {"renderer/render_frame.cpp": ['"platform/linux/gfx/d3d11/device.h"'],
         "platform/linux/gfx/d3d11/device.h": []},
        "renderer/render_frame.cpp", "renderer/ may not include platform/linux/gfx/d3d11/"),
    "SDL outside the window part fails": (
        {"platform/linux/gfx/gl/gl_state.cpp": ["<SDL2/SDL.h>"], "/usr/include/SDL2/SDL.h": []},
        "platform/linux/gfx/gl/gl_state.cpp", "platform/linux/gfx/gl/ may not reach SDL2"),
    "SDL through a header of the window part fails above it": (
        {"platform/linux/gfx/d3d11/device.cpp": ['"platform/linux/win32/records.h"'],
         "platform/linux/win32/records.h": ["<SDL2/SDL.h>"], "/usr/include/SDL2/SDL.h": []},
        "platform/linux/gfx/d3d11/device.cpp", "platform/linux/gfx/d3d11/ may not reach SDL2"),
    "SDL in the window part passes": (
        {"platform/linux/win32/windows.cpp": ["<SDL2/SDL.h>"], "/usr/include/SDL2/SDL.h": []},
        "platform/linux/win32/windows.cpp", None),
    "a folder that the table does not know fails": (
        {"platform/linux/extra/thing.cpp": []},
        "platform/linux/extra/thing.cpp", "platform/linux/extra/ is no room"),
    "tests may include anything": (
        {"tests/d3d11/draw_test.cpp": ['"platform/linux/probe/probe.h"'],
         "platform/linux/probe/probe.h": []},
        "tests/d3d11/draw_test.cpp", None),
}


def run_case(files, source):
    with tempfile.TemporaryDirectory() as scratch:
        root, build = os.path.join(scratch, "src"), os.path.join(scratch, "build")
        os.makedirs(build)
        deps = []
        for name, includes in files.items():
            path = name if name.startswith("/") else os.path.join(root, name)
            deps.append(path)
            if name.startswith("/"):
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.writelines(f"#include {i}\n" for i in includes)
        # As a compiler writes it: the source first, then what it reached.
        deps.remove(os.path.join(root, source))
        deps.insert(0, os.path.join(root, source))
        with open(os.path.join(build, "object.o.d"), "w") as f:
            f.write("object.o: " + " \\\n  ".join(deps) + "\n")
        result = subprocess.run([sys.executable, os.path.join(HERE, "floors.py"), "check",
                                 "--root", root, "--build", build],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class FloorCheck(unittest.TestCase):
    def test_cases(self):
        for name, (files, source, failure) in CASES.items():
            with self.subTest(name):
                code, out = run_case(files, source)
                if failure is None:
                    self.assertEqual(code, 0, out)
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(failure, out)


if __name__ == "__main__":
    unittest.main()
