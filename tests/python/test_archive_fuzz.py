"""Real model files with random bytes changed: loading each either works or
raises a Python exception with the model left as it was; it never crashes."""
import os
import random
import tempfile
import unittest

import core
import model_archive
from test_archive import model_is_empty, rich_model

ROUNDS = int(os.environ.get("ARCHIVE_FUZZ_ROUNDS", "3000"))


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(5)
        at = rng.randrange(len(data))
        if kind == 0:
            data[at] = rng.randrange(256)
        elif kind == 1:
            data[at] ^= 1 << rng.randrange(8)
        elif kind == 2:
            del data[at:]
        elif kind == 3:
            end = min(len(data), at + rng.randint(1, 16))
            data[at:at] = data[at:end]
        else:
            del data[at:at + rng.randint(1, 16)]
        if not data:
            break
    return bytes(data)


class MutatedFileTest(unittest.TestCase):
    def test_mutated_files(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source.kmod")
            model_archive.save_kelvo_model(rich_model(), source)
            with open(source, "rb") as f:
                original = f.read()
            path = os.path.join(folder, "mutated.kmod")
            rng = random.Random(20261214)
            outcomes = {"loaded": 0, "refused": 0}
            for round_ in range(ROUNDS):
                data = mutate(original, rng)
                with open(path, "wb") as f:
                    f.write(data)
                model = core.CModel()
                try:
                    model_archive.load_kelvo_model(model, path)
                except Exception:
                    outcomes["refused"] += 1
                    self.assertTrue(model_is_empty(model), "round %d changed the model" % round_)
                else:
                    outcomes["loaded"] += 1
                    # Whatever was loaded can be checked and released.
                    model.TestModelValidity()
                model.Release()
            # Both roads are taken: many mutations still load.
            self.assertGreater(outcomes["refused"], ROUNDS // 10, outcomes)
            self.assertGreater(outcomes["loaded"], ROUNDS // 50, outcomes)


if __name__ == "__main__":
    unittest.main()
