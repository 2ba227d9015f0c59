"""The fuzzer's own machinery: a child that crashes, hangs or quits early is
caught and blamed on its line, shrinking keeps just what a failure needs, and
a seed gives the same sequence in any process."""
import os
import subprocess
import sys
import unittest

import api_fuzz

# Signals the child itself; SIGABRT because in the sanitizer build ASan turns a
# SIGSEGV into a report of its own.
KILL = '__import__("os").kill(__import__("os").getpid(), k)'


def lines(*texts):
    return [(text, "line %d" % i) for i, text in enumerate(texts)]


class HarnessTest(unittest.TestCase):
    def setUp(self):
        self.config = api_fuzz.Config(sys.executable, dict(os.environ), timeout=3, jobs=1)

    def test_failures_are_caught_and_blamed_on_their_line(self):
        self.assertIsNone(api_fuzz.run_lines(lines("x = 1", "1 / 0", "y = undefined"), self.config).kind)
        crash = api_fuzz.run_lines(lines("k = 6", KILL, "y = 2"), self.config)
        self.assertEqual((crash.kind, crash.site, crash.line), ("signal SIGABRT", "line 1", 3))
        hang = api_fuzz.run_lines(lines("x = 1", "while True: pass"), self.config)
        self.assertEqual((hang.kind, hang.site), ("hang", "line 1"))
        self.assertEqual(api_fuzz.run_lines(lines('__import__("os")._exit(0)'), self.config).kind, "early exit")

    def test_a_module_that_does_not_import_is_a_failure(self):
        config = api_fuzz.Config(sys.executable, dict(os.environ, PYTHONPATH=""), timeout=3, jobs=1)
        self.assertEqual(api_fuzz.run_lines(lines("x = 1"), config).kind, "exit 1")

    def test_shrinking_keeps_what_the_failure_needs(self):
        noise = ["a%d = %d" % (i, i) for i in range(40)]
        sequence = lines(*(noise[:15] + ["k = 6"] + noise[15:30] + [KILL] + noise[30:]))
        failure = api_fuzz.run_lines(sequence, self.config)
        self.assertEqual(failure.kind, "signal SIGABRT")
        self.assertEqual([text for text, _ in api_fuzz.shrink(sequence, failure, self.config)], ["k = 6", KILL])

    def test_a_seed_gives_the_same_script_in_any_process(self):
        def script(hash_seed, *args):
            return subprocess.run([sys.executable, api_fuzz.__file__, "--print", "7", "--calls", "150"] + list(args),
                                  env=dict(os.environ, PYTHONHASHSEED=hash_seed), stdout=subprocess.PIPE,
                                  check=True).stdout
        for mode in ([], ["--valid"]):
            self.assertEqual(script("1", *mode), script("2", *mode))


if __name__ == "__main__":
    unittest.main()
