"""A folder's files by name, each as a SHA-256: two digests compare equal
when every file is byte-identical and no file came or went."""
import hashlib
import os


def digests(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = hashlib.sha256(f.read()).hexdigest()
    return out
