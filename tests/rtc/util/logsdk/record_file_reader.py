#!/usr/bin/python3
"""Independent reader of a log SDK record file, for the tests.

Layout: "para", a version octet, three reserved octets, then the write, read
and confirmed positions (little-endian uint32); records from offset 20 up to
the write position, each a little-endian uint32 length and its payload.
Prints the three positions, then one line per whole record (hexadecimal
payload); a length of 0, or one that runs past the write position, ends the
records.
"""
import struct
import sys


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:4] != b'para':
        print('bad magic')
        return 1
    write, read, confirmed = struct.unpack_from('<III', data, 8)
    print('positions', write, read, confirmed)
    at = 20
    while at + 4 <= write:
        (length,) = struct.unpack_from('<i', data, at)
        if length <= 0 or at + 4 + length > write:
            break
        print(data[at + 4:at + 4 + length].hex())
        at += 4 + length
    return 0


if __name__ == '__main__':
    sys.exit(main())
