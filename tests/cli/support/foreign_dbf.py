"""Small .dbf files written byte by byte the way other xBase programs write
them, for the tests of tables this tool did not make (tests/data/README.md
lists what each fixture shows)."""
import struct


def field(name, ftype, length, decimals=0):
    """A 32-byte descriptor: `length` up to 65535 goes to bytes 16 and 17 as
    some writers keep wide character fields; `decimals` overrides byte 17."""
    hi = length >> 8 if length > 255 else decimals
    name = name if isinstance(name, bytes) else name.encode()
    return (name.ljust(11, b"\0") + ftype.encode() + b"\0" * 4 +
            bytes([length & 0xFF, hi]) + b"\0" * 14)


def field7(name, ftype, length, decimals=0):
    """A 48-byte level 7 descriptor."""
    return (name.encode().ljust(32, b"\0") + ftype.encode() + bytes([length, decimals]) +
            b"\0" * 13)


def width(descriptor):
    """A field's width as the descriptor gives it (the wide reading for C)."""
    if len(descriptor) == 48:
        return descriptor[33]
    high = descriptor[17] if descriptor[11:12] == b"C" else 0
    return descriptor[16] | high << 8


def write_dbf(path, descriptors, records, version=0x03, ldid=0, flags=0, record_length=None,
              terminator=True, lang_name=b""):
    """Writes a table. `records` are the record bytes without the deletion
    flag, padded with blanks to `record_length` (by default what the fields
    add up to)."""
    level7 = version in (0x04, 0x8C)
    body = b"".join(descriptors) + (b"\x0d" if terminator else b"")
    prefix = 68 if level7 else 32
    header_length = prefix + len(body)
    if record_length is None:
        record_length = 1 + sum(width(d) for d in descriptors)
    head = bytearray(prefix)
    head[0] = version
    head[1:4] = bytes([124, 1, 2])
    struct.pack_into("<IHH", head, 4, len(records), header_length, record_length)
    head[28] = flags
    head[29] = ldid
    if level7:
        head[32:32 + len(lang_name)] = lang_name
    data = b"".join(b" " + r.ljust(record_length - 1, b" ") for r in records)
    with open(path, "wb") as f:
        f.write(bytes(head) + body + data + b"\x1a")
