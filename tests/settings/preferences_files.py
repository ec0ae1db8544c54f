#!/usr/bin/env python3
"""Preferences files as other programs write them, and what must hold after a run.

    preferences_files.py make CASE FILE     writes the file of CASE at FILE
    preferences_files.py check CASE FILE    after a run: prints "same" or what differs
    preferences_files.py names              the cases, one per line

Every file is written by an outside writer: Python's plistlib, libplist (the plistutil command)
or, for the forms those never write, by hand. The check reads the saved file with plistlib and
with libplist (plistutil turns it into XML first) and compares it with what plistlib reads from
the original: every key the user had is there with the same value; the settings of the program
are there too, as the types they are stored as.
"""

import datetime
import plistlib
import subprocess
import sys

sys.setrecursionlimit(20000)

VALUES = {
    "Note": "line one\nline two",
    "Indented": "\tfirst\n  second\n\n",
    "Markup": "<b> & \"quoted\" 'single' &amp; &#38; ]]>",
    "Unicode": "caf\u00e9 \u65e5\u672c \U0001F600",
    "Empty": "",
    "": "the empty key",
    "R&D <x>": "key with markup",
    "Int": -5,
    "Big": 2 ** 40,
    "Real": 0.1,
    "Tiny": 5e-324,
    "Yes": True,
    "No": False,
    "When": datetime.datetime(2009, 3, 5, 7, 8, 9),
    "Blob": bytes(range(256)),
    "NoBytes": b"",
    "EmptyDict": {},
    "EmptyList": [],
    "Nested": {"list": [1, "two", {"three": 3.0, "deep": {"x": [True, False]}}, [b"\0", ""]], "k": "v"},
    "PicsHeight": 3,
    "FrameColor": "&H336699",
    "FileNameFont": "Liberation Sans",
}

KNOWN_TYPES = {
    "GapSizeVertical": int, "GapSizeHorzontal": int, "PicsHeight": int, "PicsWidth": int,
    "SheetHeight": int, "SheetWidth": int, "PicType": int, "DoOpen": bool, "FramePic": bool,
    "FrameColor": str, "FramePicSize": int, "PageBorderBottom": int, "PageBorderLeft": int,
    "PageBorderRight": int, "PageBorderTop": int, "AddFilename": bool, "FileNameFont": str,
    "FileNameFontColor": str, "FileNameSize": int, "AddTimestamp": bool, "TimestampFont": str,
    "TimestampFontColor": str, "TimestampSize": int, "UseBackground": bool, "BackgroundFile": str,
    "WinTop": int, "WinLeft": int,
}


def nested(levels):
    """A dict nested levels deep under the root, then a key after it."""
    inner = {"leaf": "x"}
    for _ in range(levels - 1):
        inner = {"k": inner}
    return {"k": inner, "zafter": 1, "PicsWidth": 2}


def xml(values):
    return plistlib.dumps(values, fmt=plistlib.FMT_XML, sort_keys=False)


def libplist(data, form):
    return subprocess.run(["plistutil", "-f", form], input=data, capture_output=True,
                          check=True).stdout


def hand(body, newline="\n"):
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n')
    return (head + body + "</dict>\n</plist>\n").replace("\n", newline).encode()


HAND_BODY = (
    "\t<!-- a note between keys -->\n"
    "\t<key>PicsHeight</key>\n\t<integer>3</integer>\n"
    "\t<!-- a note\n\t     over two lines -->\n"
    "\t<key>Entities</key>\n\t<string>&quot;hi&quot; &apos;x&apos; &#38; &#x3C; &lt;&gt;&amp;</string>\n"
    "\t<key>Lines</key>\n\t<string>one\n  two\n\tthree</string>\n"
    "\t<key>List</key>\n\t<array>\n\t\t<integer>1</integer>\n\n\t\t<string>b</string>\n"
    "\t\t<dict/>\n\t</array>\n"
    "\t<key>zlast</key>\n\t<true/>\n")

def forms(body):
    """A file in the usual head, with the settings of body, and PicsHeight 3 as every case has."""
    return hand("\t<key>PicsHeight</key>\t<integer>3</integer>\n" + body)


ONE_LINE = ('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>PicsHeight</key>'
            '<integer>3</integer><key>PicsWidth</key><integer>2</integer><key>AddTimestamp</key><false/>'
            '<key>L</key><array><string>x</string><dict/></array></dict></plist>')

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" '
        '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n')

# Valid files in forms that XML allows and the settings' own layout does not use.
FORMS = {
    "blanks-between-elements": lambda: forms(
        "\t<key>PicsWidth</key> <integer>2</integer>\n"
        "\t<key>A</key><string>x</string>\t<key>B</key><string>y</string>\n"
        "\t<key>D</key><dict> <key>a</key> <string>1</string> </dict>\n"
        "\t<key>T</key><true/> <key>AddFilename</key><false/>  \n"),
    "empty-key-element": lambda: forms(
        "\t<key>Mine</key><string>kept</string><key/><string>empty key</string>\n"),
    "comment-before-plist": lambda: (
        HEAD + "<!-- an old copy:\n<dict>\n\t<key>PicsHeight</key>\n\t<integer>9</integer>\n</dict>\n-->\n"
        '<plist version="1.0">\n<dict>\n\t<key>PicsHeight</key>\n\t<integer>3</integer>\n</dict>\n</plist>\n'
    ).encode(),
    "booleans-with-end-tags": lambda: forms(
        "\t<key>AddTimestamp</key>\n\t<true></true>\n\t<key>DoOpen</key>\n\t<false></false>\n"
        "\t<key>Mine</key>\n\t<true>\n\t</true>\n"),
    "keys-ending-in-line-breaks-xml": lambda: xml({"PicsHeight": 3, "a": "first", "a\n": "second", "\nb": "third"}),
    "keys-ending-in-line-breaks-binary": lambda: plistlib.dumps(
        {"PicsHeight": 3, "a": "first", "a\n": "second"}, fmt=plistlib.FMT_BINARY),
    "duplicate-keys": lambda: forms(
        "\t<key>D</key><dict><key>x</key><integer>1</integer></dict>\n"
        "\t<key>D</key><dict><key>y</key><integer>2</integer></dict>\n"
        "\t<key>S</key><string>one</string>\n\t<key>S</key><string>two</string>\n"
        "\t<key>L</key><array><integer>1</integer></array>\n\t<key>L</key><array><integer>2</integer></array>\n"),
    "hexadecimal-integers": lambda: forms(
        "\t<key>SheetWidth</key><integer>0x600</integer>\n\t<key>PicsWidth</key><integer>0X2\n</integer>\n"
        "\t<key>Big</key><integer>0xFFFFFFFFFFFFFFFF</integer>\n\t<key>Plus</key><integer>+1_000</integer>\n"),
    "one-line": lambda: ONE_LINE.encode(),
    "one-line-crlf-head": lambda: (HEAD.replace("\n", "\r\n") + ONE_LINE[38:]).encode(),
    "plist-and-root-on-one-line": lambda: (
        HEAD + '<plist version="1.0"><dict>\n\t<key>PicsHeight</key>\n\t<integer>3</integer>\n</dict></plist>'
    ).encode(),
    "indented-root": lambda: (
        HEAD + '<plist version="1.0">\n  <dict>\n    <key>PicsHeight</key>\n    <integer>3</integer>\n  </dict>\n'
        '</plist>\n').encode(),
    "empty-root": lambda: (HEAD + '<plist version="1.0">\n<dict/>\n</plist>\n').encode(),
    "blanks-inside-tags": lambda: (
        HEAD + '<plist version="1.0" >\n<dict >\n\t<key >PicsHeight</key >\n\t<integer>3</integer\n>\n'
        '\t<key>FramePic</key>\n\t<false />\n\t<key lang="en">Note</key>\n\t<string id=\'1\'>x</string>\n'
        '</dict\t>\n</plist>\n').encode(),
    "cdata-and-comments-in-values": lambda: forms(
        "\t<key>FileNameFont</key>\n\t<string><![CDATA[Liberation]]> <!-- the family -->Sans</string>\n"
        "\t<key>Code</key>\n\t<string><![CDATA[<b>&amp;</b> ]]]]><![CDATA[>]]></string>\n"),
    "raw-greater-than": lambda: forms(
        "\t<key>a>b</key>\n\t<string>x > y ]]&gt; z</string>\n"),
    "doctype-with-internal-subset": lambda: (
        '<?xml version="1.0"?>\n<!DOCTYPE plist [\n  <!ELEMENT plist ANY>\n  <!-- <dict> -->\n]>\n'
        '<plist><dict><key>PicsHeight</key><integer>3</integer><key>R</key><real>0.5</real></dict></plist>\n'
    ).encode(),
}

# Files that are no XML (plistlib refuses them too) or hold no dict of settings: kept aside, not read.
REFUSED = {
    "bare-less-than-in-key": lambda: forms("\t<key>a<b</key>\n\t<string>x</string>\n"),
    "array-root": lambda: plistlib.dumps([1, 2], fmt=plistlib.FMT_XML),
    "cut-short": lambda: xml({"PicsHeight": 3, "Note": "x"})[:-12],
}

CASES = {
    "plistlib-xml": lambda: xml(VALUES),
    "plistlib-binary": lambda: plistlib.dumps(VALUES, fmt=plistlib.FMT_BINARY, sort_keys=False),
    "libplist-binary": lambda: libplist(xml(VALUES), "bin"),
    "libplist-xml": lambda: libplist(plistlib.dumps(VALUES, fmt=plistlib.FMT_BINARY), "xml"),
    "hand-tabs": lambda: hand(HAND_BODY),
    "hand-blanks": lambda: hand(HAND_BODY.replace("\t", "    ")),
    "hand-crlf": lambda: hand(HAND_BODY, "\r\n"),
    "hand-cr": lambda: hand(HAND_BODY, "\r"),
    "nested-at-limit-xml": lambda: xml(nested(1000)),
    "nested-at-limit-binary": lambda: plistlib.dumps(nested(1000), fmt=plistlib.FMT_BINARY),
}
CASES.update(FORMS)


def saved_by_libplist(path):
    out = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True, check=True)
    return plistlib.loads(out.stdout)


def differences(original, saved, reader):
    found = []
    for key, value in original.items():
        if key not in saved:
            found.append("%s: %r is missing" % (reader, key))
        elif saved[key] != value:
            found.append("%s: %r is %r, was %r" % (reader, key, saved[key], value))
    for key, kind in KNOWN_TYPES.items():
        if not isinstance(saved.get(key), kind) and key != "BackgroundFile":
            found.append("%s: setting %r is %r" % (reader, key, saved.get(key)))
    return found


def main():
    command = sys.argv[1]
    if command == "names":
        print("\n".join(CASES))
        return 0
    case, path = sys.argv[2:4]
    if command == "make":
        with open(path, "wb") as f:
            f.write(CASES[case]())
        return 0
    original = plistlib.loads(CASES[case]())
    with open(path, "rb") as f:
        saved = plistlib.load(f)
    found = differences(original, saved, "plistlib") + differences(
        original, saved_by_libplist(path), "libplist")
    print("\n".join(found[:10]) if found else "same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
