"""Every script in regressions/ once crashed or hung the module: each must now
run to completion in its own interpreter (exit status 0, no signal)."""
import glob
import os
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 30


class Regressions(unittest.TestCase):
    pass


def _test(path):
    def test(self):
        try:
            done = subprocess.run([sys.executable, "-X", "faulthandler", path], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("did not finish within %d s" % TIMEOUT)
        output = done.stdout.decode(errors="replace")[-5000:]
        how = "killed by %s" % signal.Signals(-done.returncode).name if done.returncode < 0 else \
            "exit status %d" % done.returncode
        self.assertEqual(done.returncode, 0, "%s:\n%s" % (how, output))

    return test


for _path in sorted(glob.glob(os.path.join(HERE, "regressions", "*.py"))):
    setattr(Regressions, "test_" + os.path.splitext(os.path.basename(_path))[0], _test(_path))

if __name__ == "__main__":
    unittest.main()
