"""The demonstration runs to the end with the interpreter and modules of the tests."""
import os
import subprocess
import sys
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
DEMO = os.path.join(EXAMPLES, "demo.py")


class DemoTest(unittest.TestCase):
    def test_demo_builds_a_valid_box_and_undoes_it(self):
        run = subprocess.run([sys.executable, DEMO], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        self.assertIn("box: 8 vertices, 12 edges, 6 faces", out)
        for side, normal in (("bottom", "0, 0, -1"), ("top", "0, 0, 1"), ("front", "0, -1, 0"),
                             ("back", "0, 1, 0"), ("left", "-1, 0, 0"), ("right", "1, 0, 0")):
            self.assertRegex(out, r"\b%s +face, normal CVector3D\(%s\)" % (side, normal))
        self.assertIn("HasError = False | error = 0 | report = ''", out)
        self.assertIn("after undo: the top component holds 0 entities", out)
        self.assertIn("after redo: the top component holds 18 entities", out)
        # The kernel's own lines come after the demo's, in order.
        self.assertLess(out.index("releasing the model"), out.index("Release Top Component"))
        self.assertLess(out.index("Release Top Component"), out.index("Release Model"))

    def test_save_and_load_example_agrees(self):
        run = subprocess.run([sys.executable, os.path.join(EXAMPLES, "save_and_load.py")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("loaded:   8 vertices, 12 edges, 6 faces, material 'paint'", run.stdout)
        self.assertIn("the two agree: True", run.stdout)
        self.assertIn("loaded model valid: True", run.stdout)

    def test_push_pull_example_makes_a_box_and_undoes_it(self):
        run = subprocess.run([sys.executable, os.path.join(EXAMPLES, "push_pull.py")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        self.assertIn("pushed up 1.5: 6 faces", out)
        self.assertIn("valid: True", out)
        self.assertIn("after undo: 1 faces", out)
        self.assertEqual(out[out.index("pushed up"):out.index("valid")].replace("pushed up 1.5", "after redo"),
                         out[out.index("after redo"):])


if __name__ == "__main__":
    unittest.main()
