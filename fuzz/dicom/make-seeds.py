#!/usr/bin/env python3
"""Writes the hand-made hostile DICOM seeds into corpus/, beside the committed ones:
sequences nested too deep for DCMTK's recursive parser, a deflate bomb, a deflated ECG, a
transfer syntax qelprint does not read, annotations no heart shows and channels that are no
leads. Small forms of the cases tests/ecg/formats/DicomTest.cpp builds at full size.
    fuzz/dicom/make-seeds.py"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
EXPLICIT = b"1.2.840.10008.1.2.1"
IMPLICIT = b"1.2.840.10008.1.2"
DEFLATED = b"1.2.840.10008.1.2.1.99"
UNDEFINED = 0xFFFFFFFF


def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == b"UI" else b" "
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value


def part10(syntax, dataset):
    meta = (element(2, 1, b"OB", b"\0\1") +
            element(2, 2, b"UI", b"1.2.840.10008.5.1.4.1.1.9.1.1") +
            element(2, 3, b"UI", b"1.2.3.4") + element(2, 0x10, b"UI", syntax))
    return (b"\0" * 128 + b"DICM" + element(2, 0, b"UL", struct.pack("<I", len(meta))) + meta +
            dataset)


def nested(levels, explicit_vr):
    head = struct.pack("<HH", 0x0040, 0xA730)
    head += (b"SQ\0\0" if explicit_vr else b"") + struct.pack("<I", UNDEFINED)
    item = struct.pack("<HHI", 0xFFFE, 0xE000, UNDEFINED)
    close = struct.pack("<HHIHHI", 0xFFFE, 0xE00D, 0, 0xFFFE, 0xE0DD, 0)
    return (head + item) * levels + close * levels


def nested_defined(levels, group, elem, vr):
    inner = b""
    for _ in range(levels):
        item = struct.pack("<HHI", 0xFFFE, 0xE000, len(inner)) + inner
        inner = struct.pack("<HH", group, elem) + (vr + b"\0\0" if vr else b"")
        inner += struct.pack("<I", len(item)) + item
    return inner


def raw_deflate(data):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    return z.compress(data) + z.flush()


def split(part10_bytes):
    """The meta elements after the group length, and the dataset, of a file DCMTK wrote."""
    (length,) = struct.unpack_from("<I", part10_bytes, 140)
    return part10_bytes[144:144 + length], part10_bytes[144 + length:]


def with_syntax(meta, syntax):
    """The meta elements with the transfer syntax replaced."""
    out, at = b"", 0
    while at < len(meta):
        group, elem, vr, length = struct.unpack_from("<HH2sH", meta, at)
        head = 8
        if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
            (length,) = struct.unpack_from("<I", meta, at + 8)
            head = 12
        value = meta[at + head:at + head + length]
        out += element(group, elem, vr, syntax if (group, elem) == (2, 0x10) else value)
        at += head + length
    return out


def main():
    with open(os.path.join(CORPUS, "latin1-explicit.dcm"), "rb") as f:
        ecg = f.read()
    meta, dataset = split(ecg)
    deflated_meta = with_syntax(meta, DEFLATED)

    def file_of(meta_elements, data):
        return (b"\0" * 128 + b"DICM" +
                element(2, 0, b"UL", struct.pack("<I", len(meta_elements))) + meta_elements + data)

    un = (struct.pack("<HH2sHI", 0x0009, 0x1010, b"UN", 0, UNDEFINED) +
          struct.pack("<HHI", 0xFFFE, 0xE000, UNDEFINED))
    seeds = {
        "hostile-nested-explicit.dcm": part10(EXPLICIT, nested(40, True)),
        "hostile-nested-implicit.dcm": part10(IMPLICIT, nested(40, False)),
        "hostile-nested-defined.dcm": part10(EXPLICIT, nested_defined(40, 0x0040, 0xA730, b"SQ")),
        "hostile-nested-private.dcm": part10(IMPLICIT, nested_defined(40, 0x0009, 0x1010, b"")),
        "hostile-nested-un.dcm": part10(EXPLICIT, un + nested(40, False)),
        "hostile-nested-after-guess.dcm": part10(
            IMPLICIT,
            struct.pack("<HHIHHI", 0x0009, 0x1010, 16, 0xFFFE, 0xE000, 8) + b"ABCDEFGH" +
            nested(40, False)),
        "hostile-jpeg-syntax.dcm": file_of(with_syntax(meta, b"1.2.840.10008.1.2.4.50"), dataset),
        "hostile-deflated.dcm": file_of(deflated_meta, raw_deflate(dataset)),
        "hostile-deflate-bomb.dcm": file_of(
            deflated_meta,
            raw_deflate(dataset + element(0x0042, 0x0011, b"OB", b"\0" * (1 << 20)))),
        "hostile-deflated-cut.dcm": file_of(deflated_meta, raw_deflate(dataset)[:-20]),
        # Same-length edits of the ECG: an RR of 0.5 ms, a heart rate of -999, no leads.
        "hostile-rr-half-ms.dcm": ecg.replace(b"\x0a\xa3DS\x04\x00982 ", b"\x0a\xa3DS\x04\x000.5 "),
        "hostile-qrs-negative.dcm": ecg.replace(b"\x0a\xa3DS\x02\x0075", b"\x0a\xa3DS\x02\x00-9"),
        "hostile-no-lead.dcm": ecg.replace(b"5.6.3-9-", b"5.6.3-0-").replace(b"Lead ", b"Resp "),
    }
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
