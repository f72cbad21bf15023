#!/usr/bin/env python3
"""Makes a message area and a name map for the namemend benchmark.

The area is a directory of N message files 1.MSG .. N.MSG. Each holds a
190-byte header whose first 36 bytes are the sender name padded with NUL
bytes, then a body of a few hundred to a few thousand bytes. Beside them lie
README.MSG and 0.MSG (found by the search, but not message files) and
NOTES.TXT (not found at all).

The name map NAMEMEND.CFG holds E entries "Replacement=Match", one to a
line with CR LF line ends. A chosen share of the message files (10% unless
told otherwise) carry a sender name that is the match name of an entry; the
matched files are spread over the entries in turn, so with fewer entries
than matched files every entry matches several files. The other files carry
sender names that no entry matches.

Everything comes from one seeded generator: the same arguments give the same
bytes on every run. The number of name fields a run must rewrite is written
to EXPECTED in the output directory.

With --equal, every entry has the one match name of the matched files, so
each of them is rewritten once for every entry: the writes of a run grow as
entries times matched files (--matched gives their number instead of a
share).

Usage: make_area.py OUT_DIR FILES ENTRIES [--match SHARE] [--matched COUNT]
                    [--equal] [--seed SEED] [--area NAME]
  makes OUT_DIR/NAMEMEND.CFG, OUT_DIR/EXPECTED and the area OUT_DIR/NAME/
  (NAME is mail unless told otherwise).
"""

import argparse
import os
import random
import sys

HEADER_SIZE = 190
NAME_SIZE = 36

FIRST = ["Alice", "Bob", "Carol", "Dave", "Erin", "Frank", "Grace", "Heidi",
         "Ivan", "Judy", "Mallory", "Niaj", "Olivia", "Peggy", "Rupert",
         "Sybil", "Trent", "Victor", "Walter", "Yvonne"]
LAST = ["Archer", "Baker", "Cooper", "Dyer", "Fisher", "Fletcher", "Glover",
        "Hunter", "Mason", "Miller", "Potter", "Sawyer", "Slater", "Smith",
        "Tanner", "Taylor", "Turner", "Walker", "Weaver", "Wright"]
WORDS = ("the of and to in is that it was for on are as with his they at be "
         "this from have or by one had not but what all were when we there "
         "can an your which their said if do will each about how up out them "
         "then she many some so these would other into has more her two like "
         "him see time could no make than first been its who now people my "
         "made over did down only way find use may water long little very "
         "after words called just where most know get through back much "
         "before go good new write our used me man too any day same right "
         "look think also around another came come work three word must "
         "because does part even place well such here take why things help "
         "put years different away again off went old number great tell "
         "men say small every found still between name should home big give "
         "air line set own under read last never us left end along while "
         "might next sound below saw something thought both few those always "
         "looked show large often together asked house don't world going "
         "want school important until form food keep children feet land side "
         "without boy once animals life enough took sometimes four head above "
         "kind began almost live page got earth need far hand high year "
         "mother light parts country father let night following picture "
         "being study second eyes soon times story boys since white days "
         "ever paper hard near sentence better best across during today "
         "others however sure means knew it's try told young miles sun ways "
         "thing whole hear example heard several change answer room sea "
         "against top turned learn point city play toward five using himself "
         "usually").split()


def person(rng, tag):
    """A sender name of at most 36 bytes, made unique by its tag."""
    return "%s %s %s" % (rng.choice(FIRST), rng.choice(LAST), tag)


def text_pool(rng):
    """Some 64 KB of CR LF lines of words that the bodies are cut from."""
    lines = []
    length = 0
    while length < 65536:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 12)))
        lines.append(line)
        length += len(line) + 2
    return "\r\n".join(lines).encode("ascii")


def body(rng, pool):
    size = rng.randint(300, 3000)
    start = rng.randrange(len(pool) - size)
    return pool[start:start + size] + b"\0"


def header(rng, sender, index):
    def field(text, width):
        data = text.encode("ascii")[:width]
        return data + b"\0" * (width - len(data))

    to = field("All", 36)
    subject = field("Re: topic %d" % rng.randint(1, 999), 72)
    date = field("%02d Jan 95  %02d:%02d:%02d" % (
        rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
        rng.randint(0, 59)), 20)
    rest = rng.randbytes(
        HEADER_SIZE - NAME_SIZE - len(to) - len(subject) - len(date) - 2)
    reply = (index % 65536).to_bytes(2, "little")
    data = field(sender, NAME_SIZE) + to + subject + date + rest + reply
    assert len(data) == HEADER_SIZE
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("files", type=int)
    parser.add_argument("entries", type=int)
    parser.add_argument("--match", type=float, default=0.10)
    parser.add_argument("--matched", type=int, default=None)
    parser.add_argument("--equal", action="store_true")
    parser.add_argument("--seed", type=int, default=1995)
    parser.add_argument("--area", default="mail",
                        help="name of the area directory (default mail)")
    args = parser.parse_args()
    if not 1 <= args.files <= 32767:
        sys.exit("files must lie in 1..32767")
    if args.entries < 0 or not 0.0 <= args.match <= 1.0:
        sys.exit("entries must be >= 0 and the share in 0..1")

    rng = random.Random(args.seed)
    # Match names carry a tag of their own so that they are all distinct and
    # none equals a sender name that must not match.
    matches = [person(rng, "M%06d" % k) for k in range(args.entries)]
    if args.equal:
        matches = [matches[0]] * args.entries
    replacements = [person(rng, "R%06d" % k) for k in range(args.entries)]
    unmatched = [person(rng, "U%04d" % k) for k in range(500)]

    matched_count = round(args.files * args.match) if args.entries else 0
    if args.matched is not None and args.entries:
        matched_count = min(args.matched, args.files)
    matched = set(rng.sample(range(1, args.files + 1), matched_count))
    order = list(range(args.entries))
    rng.shuffle(order)

    pool = text_pool(rng)
    area = os.path.join(args.out_dir, args.area)
    os.makedirs(area, exist_ok=True)
    turn = 0
    for index in range(1, args.files + 1):
        if index in matched:
            sender = matches[order[turn % args.entries]]
            turn += 1
        else:
            sender = rng.choice(unmatched)
        with open(os.path.join(area, "%d.MSG" % index), "wb") as out:
            out.write(header(rng, sender, index) + body(rng, pool))

    for name in ("README.MSG", "0.MSG"):
        with open(os.path.join(area, name), "wb") as out:
            out.write(header(rng, matches[0] if matches else "Sysop", 0) +
                      body(rng, pool))
    with open(os.path.join(area, "NOTES.TXT"), "wb") as out:
        out.write(b"Notes of the sysop.\r\n" + body(rng, pool))

    with open(os.path.join(args.out_dir, "NAMEMEND.CFG"), "wb") as out:
        out.write("".join("%s=%s\r\n" % (replacements[k], matches[k])
                          for k in range(args.entries)).encode("ascii"))
    with open(os.path.join(args.out_dir, "EXPECTED"), "w") as out:
        out.write("%d\n" % (matched_count * args.entries if args.equal
                            else matched_count))


if __name__ == "__main__":
    main()
