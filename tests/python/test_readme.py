"""The README's quick start runs as written: its Python block, taken from
README.md, runs in a fresh interpreter in an empty folder, prints what the
README says it prints, and leaves the model file and the picture it names."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def quick_start():
    """The first ```python block under the "Quick start" heading, and the
    indented output block after "It prints:"."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Quick start\n", 1)[1].split("\n## ", 1)[0]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    printed = section.split("It prints:\n\n", 1)[1].split("\n\n", 1)[0]
    expected = [line[4:] for line in printed.split("\n")]
    return code, expected


class QuickStartTest(unittest.TestCase):
    def test_quick_start_runs_as_written(self):
        code, expected = quick_start()
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "quick_start.py")
            with open(script, "w", encoding="utf-8") as f:
                f.write(code)
            env = dict(os.environ)
            env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep)
                                                if p)
            run = subprocess.run([sys.executable, script], cwd=folder, env=env, capture_output=True, text=True,
                                 timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr)
            # The kernel may report on its own stream; the script's lines are the README's, in order.
            lines = [line for line in run.stdout.splitlines() if line in expected]
            self.assertEqual(lines, expected, run.stdout)
            with open(os.path.join(folder, "box.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            self.assertGreater(os.path.getsize(os.path.join(folder, "box.arc")), 0)


if __name__ == "__main__":
    unittest.main()
