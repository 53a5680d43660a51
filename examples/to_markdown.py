#!/usr/bin/env python3
"""Prints the Markdown of a document through libquarn with ctypes, the way a Python host uses it.

Usage: to_markdown.py LIBQUARN DOCUMENT (LIBQUARN: the path of libquarn.so, or its name once installed).
"""
import ctypes
import sys


def load(library):
    lib = ctypes.CDLL(library)
    lib.quarn_parse_file.argtypes = [ctypes.c_char_p]
    lib.quarn_parse_file.restype = ctypes.c_void_p
    lib.quarn_to_markdown.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    # c_void_p, not c_char_p: the pointer itself must go back to quarn_free_string.
    lib.quarn_to_markdown.restype = ctypes.c_void_p
    lib.quarn_free_string.argtypes = [ctypes.c_void_p]
    lib.quarn_free_string.restype = None
    lib.quarn_free_document.argtypes = [ctypes.c_void_p]
    lib.quarn_free_document.restype = None
    # The last error's text belongs to the library and is never released.
    lib.quarn_last_error.restype = ctypes.c_char_p
    lib.quarn_last_error_kind.restype = ctypes.c_int32
    return lib


def failure(lib, what, path):
    message = lib.quarn_last_error()
    text = message.decode() if message is not None else "(no message)"
    return f"{path}: {what} failed: error kind {lib.quarn_last_error_kind()}: {text}"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    lib = load(argv[1])
    path = argv[2]
    doc = lib.quarn_parse_file(path.encode())
    if not doc:
        print(failure(lib, "quarn_parse_file", path), file=sys.stderr)
        return 1
    try:
        markdown = lib.quarn_to_markdown(doc, 0)
        if not markdown:
            print(failure(lib, "quarn_to_markdown", path), file=sys.stderr)
            return 1
        try:
            print(ctypes.string_at(markdown).decode())
        finally:
            lib.quarn_free_string(markdown)
    finally:
        lib.quarn_free_document(doc)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
