"""A fixed set of seeded fuzzer sequences in both modes against the built module.

A failing run prints, for every failed seed, how it failed, and the minimal
script of the first failure; `api_fuzz.py --seeds N` with the same mode and
--calls reproduces the others.
"""
import os
import sys
import unittest

import api_fuzz

SEEDS = range(0, 1000)
CALLS = 300
# A clean sequence takes a fraction of a second, even under the sanitizers.
TIMEOUT = 10


class FuzzCi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.api = api_fuzz.describe_api(cls.config(valid=False))

    @staticmethod
    def config(valid):
        return api_fuzz.Config(sys.executable, dict(os.environ, PYTHONDONTWRITEBYTECODE="1"), timeout=TIMEOUT,
                               calls=CALLS, valid=valid, jobs=2)

    def check(self, valid):
        log = []
        findings = api_fuzz.fuzz(SEEDS, self.config(valid), self.api, log=log.append, max_failures=10,
                                 max_shrinks=1)
        if findings:
            self.fail("%d sequences failed (the run stops at 10):\n%s\n\n%s"
                      % (len(findings), api_fuzz.summary(findings), "\n".join(log)))

    def test_valid_use(self):
        self.check(valid=True)

    def test_hostile_use(self):
        self.check(valid=False)


if __name__ == "__main__":
    unittest.main()
