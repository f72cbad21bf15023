#!/usr/bin/env python3
"""Writes the sample message area in examples/area/.

Each message file is a 190-byte header followed by a body of text. The header
holds the sender's name (36 bytes, NUL-padded), the recipient (36 bytes), the
subject (72 bytes), the date as text (20 bytes, "01 Dec 26  21:04:33"), then
small numeric fields (26 bytes of 16-bit little-endian words, mostly 0). namemend reads
and writes the first 36 bytes only.

Run it from anywhere: python3 examples/make-sample-area.py [target-dir]
The output is the same on every run, byte for byte.
"""

import os
import struct
import sys

HEADER_SIZE = 190

# (file name, sender, recipient, subject, date, reply-to, body lines)
MESSAGES = [
    ("1.MSG", "JBLOGGS", "All", "Welcome to the new message area",
     "01 Dec 26  21:04:33", 0,
     ["Hello everyone,", "",
      "The new message area is open. Post here about anything to do",
      "with the club.", "", "Joe"]),
    ("2.MSG", "Joe Bloggs", "JBLOGGS", "Testing my new name",
     "01 Dec 26  21:10:02", 1,
     ["Just checking that my full name shows up properly now.",
      "The recipient field still reads JBLOGGS; only the sender changes."]),
    ("3.MSG", "JSMITH", "Joe Bloggs", "Re: Welcome to the new message area",
     "02 Dec 26  08:15:47", 1,
     ["Thanks Joe, glad to be here.", "", "John"]),
    ("4.MSG", "MJONES", "All", "Meeting on Thursday",
     "02 Dec 26  12:30:00", 0,
     ["The monthly meeting is on Thursday at 7 in the hall.",
      "Bring a chair if you have a spare one.", "", "Mary"]),
    ("5.MSG", "mary jones", "MJONES", "Note to self",
     "02 Dec 26  12:31:19", 0,
     ["Typed my name in lower case by mistake."]),
    ("6.MSG", "SYSOP", "All", "System maintenance tonight",
     "03 Dec 26  18:00:00", 0,
     ["The system will be down from midnight for about an hour.",
      "Messages posted before then are safe."]),
    ("7.MSG", "sysop", "SYSOP", "Reminder",
     "03 Dec 26  18:05:12", 6,
     ["Names compare with their letter case, so this sender",
      "is not the same as SYSOP."]),
    ("8.MSG", "A. N. Other", "MJONES", "Re: Meeting on Thursday",
     "04 Dec 26  09:44:05", 4,
     ["I can bring two chairs.", "", "Anne"]),
    ("9.MSG", "JBLOGGS", "A. N. Other", "Re: Meeting on Thursday",
     "04 Dec 26  10:02:58", 8,
     ["And I will bring the tea."]),
    ("10.MSG", "Fred Perkins", "All", "Lost umbrella",
     "05 Dec 26  16:20:31", 0,
     ["Has anyone seen a black umbrella? I left it in the hall.",
      "", "Fred"]),
    ("11.MSG", "MJONES", "Fred Perkins", "Re: Lost umbrella",
     "05 Dec 26  17:01:44", 10,
     ["It is in the cupboard by the door."]),
    ("012.MSG", "JSMITH", "All", "Minutes of the meeting",
     "06 Dec 26  20:12:09", 4,
     ["The minutes are pinned on the board. The file name has",
      "leading zeros; its message number is 12."]),
    # Seen by the scan but never opened: their base names read as 0.
    ("README.MSG", "JBLOGGS", "All", "About this area",
     "01 Dec 26  20:00:00", 0,
     ["README.MSG is no message file: its name is not a number above 0,",
      "so namemend leaves it as it is."]),
    ("0.MSG", "SYSOP", "All", "Area header",
     "01 Dec 26  20:00:01", 0,
     ["Message number 0 is never a message file."]),
]

NOTES = ("Notes on this sample area\r\n"
         "NOTES.TXT does not match *.MSG, so the scan never sees it.\r\n")


def field(text: str, width: int) -> bytes:
    data = text.encode("ascii")
    if len(data) > width:
        raise ValueError(f"{text!r} is longer than {width} bytes")
    return data + b"\0" * (width - len(data))


def message(sender, recipient, subject, date, reply_to, body) -> bytes:
    header = (field(sender, 36) + field(recipient, 36) + field(subject, 72) +
              field(date, 20))
    # small numeric fields: counters and numbers of no use to namemend, the
    # number of the message this one replies to, and zero words
    header += struct.pack("<6H8x3H", 0, 1, 2, 0, 250, 250, reply_to, 0, 0)
    assert len(header) == HEADER_SIZE
    return header + "\r".join(body).encode("ascii") + b"\r\0"


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "area")
    os.makedirs(target, exist_ok=True)
    for name, *rest in MESSAGES:
        with open(os.path.join(target, name), "wb") as out:
            out.write(message(*rest))
    with open(os.path.join(target, "NOTES.TXT"), "wb") as out:
        out.write(NOTES.encode("ascii"))


if __name__ == "__main__":
    main()
