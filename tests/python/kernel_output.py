"""Captures what the kernel prints with C stdio during a call."""
import ctypes
import os
import sys
import tempfile

_libc = ctypes.CDLL(None)


def kernel_output(call):
    """Runs call and returns what was printed to file descriptor 1."""
    sys.stdout.flush()
    _libc.fflush(None)
    saved = os.dup(1)
    with tempfile.TemporaryFile() as capture:
        os.dup2(capture.fileno(), 1)
        try:
            call()
        finally:
            _libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        return capture.read().decode()
