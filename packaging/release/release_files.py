#!/usr/bin/env python3
"""The files of a release that no build tool makes: the third-party notices of a kind of
release file, its SPDX 2.3 document, and a zip whose bytes depend only on what it holds.

  release_files.py notices KIND [--crlf]        the notices, on standard output
  release_files.py spdx KIND FILE EPOCH         FILE's SPDX document, on standard output
  release_files.py zip FOLDER OUTPUT EPOCH FIRST  FOLDER's files in OUTPUT, FIRST first
  release_files.py check-notices SPDX FOLDER    FOLDER holds a notice of each SPDX package

KIND is deb, win64, web or source; EPOCH is SOURCE_DATE_EPOCH."""

import hashlib
import json
import re
import sys
import time
import zipfile
from pathlib import Path

import components as c

TITLES = {
    "deb": "the Debian package",
    "win64": "the Windows program",
    "web": "the web page",
    "source": "the source; the builds of it compile in the components below",
}


def notices(kind):
    found = c.components(kind, c.NOTICES)
    out = [f"Third-party notices of velloran {c.project_version()}: {TITLES[kind]}", "",
           "Each component below is part of what you received, under its own licence;",
           "its notice follows the list, as its package ships it.", ""]
    width = max(len(f"{x.name} {x.version}") for x in found)
    for x in found:
        out.append(f"  {x.name + ' ' + x.version:<{width}}  {x.licence}")
    for x in found:
        out += ["", "=" * 78, f"{x.name} {x.version} ({x.licence}): {x.summary}", "=" * 78, ""]
        out.append(c.notice_text(x).rstrip("\n"))
    return "\n".join(out) + "\n"


def spdx_id(name):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")


def spdx(kind, file, epoch):
    path = Path(file)
    digest = hashlib.sha256(path.read_bytes()).hexdigest()
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch)))
    version = c.project_version()
    artifact = {
        "SPDXID": "SPDXRef-Artifact",
        "name": path.name,
        "versionInfo": version,
        "packageFileName": path.name,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "comment": f"velloran {version}: {TITLES[kind]}",
    }
    packages = [artifact]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": "SPDXRef-Artifact"}]
    for x in c.components(kind):
        packages.append({
            "SPDXID": spdx_id(x.name),
            "name": x.name,
            "versionInfo": x.version,
            "downloadLocation": x.origin,
            "filesAnalyzed": False,
            "licenseConcluded": x.licence,
            "licenseDeclared": x.licence,
            "copyrightText": x.copyright,
            "summary": x.summary,
        })
        relationships.append({"spdxElementId": "SPDXRef-Artifact",
                              "relationshipType": "CONTAINS",
                              "relatedSpdxElement": spdx_id(x.name)})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": path.name,
        "documentNamespace": f"https://velloran.invalid/spdx/{path.name}-{digest}",
        "creationInfo": {"created": created, "creators": ["Tool: velloran script/release"]},
        "documentDescribes": ["SPDXRef-Artifact"],
        "packages": packages,
        "relationships": relationships,
    }
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"


def deterministic_zip(folder, output, epoch, first):
    """FOLDER's files at the top of OUTPUT, FIRST first and the others by name, each with the
    time of EPOCH, the same mode and no extra fields, so that the bytes depend only on the
    files' contents."""
    root = Path(folder)
    names = sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())
    names.remove(first)
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # a zip's dates begin in 1980
    with zipfile.ZipFile(output, "w") as archive:
        for name in [first] + names:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            executable = (root / name).stat().st_mode & 0o111
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.create_system = 3
            archive.writestr(info, (root / name).read_bytes(), compresslevel=9)


def check_notices(spdx_file, folder):
    """Every package of the SPDX document but the release file itself has its copyright
    statement and its name in a notices file (THIRD-PARTY-NOTICES.txt, or the Debian
    copyright file) of FOLDER."""
    document = json.loads(Path(spdx_file).read_text())
    root = Path(folder)
    found = [p for p in root.rglob("*")
             if p.is_file() and (p.name == "THIRD-PARTY-NOTICES.txt"
                                 or p.match("usr/share/doc/velloran/copyright"))]
    if not found:
        print(f"{folder}: no notices file", file=sys.stderr)
        return 1
    text = " ".join(" ".join(p.read_text().split()) for p in found)
    missing = []
    for package in document["packages"]:
        if package["SPDXID"] == "SPDXRef-Artifact":
            continue
        statement = " ".join(package["copyrightText"].split())
        short = package["name"].split(" (")[0]
        if statement not in text or short not in text:
            missing.append(package["name"])
    if missing:
        print(f"{folder}: no notice of {', '.join(missing)}", file=sys.stderr)
        return 1
    return 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "notices" and len(argv) in (3, 4):
        text = notices(argv[2])
        if argv[3:] == ["--crlf"]:
            text = text.replace("\n", "\r\n")
        sys.stdout.buffer.write(text.encode())
    elif command == "spdx" and len(argv) == 5:
        sys.stdout.write(spdx(argv[2], argv[3], argv[4]))
    elif command == "zip" and len(argv) == 6:
        deterministic_zip(argv[2], argv[3], argv[4], argv[5])
    elif command == "check-notices" and len(argv) == 4:
        return check_notices(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
