"""The components each release file holds: the project, the libraries compiled into it and
the runtimes linked in, each with its version (read from this machine, where the build takes
it from), its SPDX licence expression and its notice (the licence text its Debian package or
its npm package ships)."""

import json
import re
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


@dataclass
class Component:
    name: str
    version: str
    licence: str
    notice_files: list
    origin: str  # where its code comes from, for the SPDX downloadLocation
    summary: str
    copyright: str = field(default="")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(velloran VERSION ([0-9.]+)", text, re.M).group(1)


def debian_version(package):
    """The upstream part of an installed Debian package's version: 2.1.2+ds-1 gives 2.1.2."""
    full = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout
    return re.match(r"(?:\d+:)?([0-9][0-9.]*[0-9])", full).group(1)


def xterm_folder():
    return ROOT / "web/node_modules/@xterm/xterm"


def first_copyright(text):
    """The first copyright statement of a notice, as its SPDX copyrightText."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Copyright:"):
            value = line[len("Copyright:"):].strip()
            if not value and i + 1 < len(lines):
                value = lines[i + 1].strip()
            return value
    for line in lines:
        if re.search(r"Copyright.*\d{4}", line):
            return re.sub(r"^.*?Copyright\s*(\([cC]\)\s*)?", "", line).strip()
    raise ValueError("no copyright statement in the notice")


def notice_text(component):
    return "\n".join(Path(f).read_text() for f in component.notice_files)


def velloran():
    return Component("velloran", project_version(), "MIT", [ROOT / "LICENSE"],
                     "NOASSERTION", "the editor itself")


def cli11():
    return Component("CLI11", debian_version("libcli11-dev"), "BSD-3-Clause",
                     ["/usr/share/doc/libcli11-dev/copyright"],
                     "https://github.com/CLIUtils/CLI11",
                     "command-line parser, header-only, compiled in")


def nlohmann_json():
    return Component("nlohmann-json", debian_version("nlohmann-json3-dev"), "MIT",
                     ["/usr/share/doc/nlohmann-json3-dev/copyright"],
                     "https://github.com/nlohmann/json",
                     "JSON reader and writer, header-only, compiled in")


def gcc_runtime():
    return Component("GCC runtime (libstdc++, libgcc)",
                     debian_version("g++-mingw-w64-x86-64-posix"),
                     "GPL-3.0-or-later WITH GCC-exception-3.1",
                     ["/usr/share/doc/gcc-mingw-w64-base/copyright",
                      "/usr/share/common-licenses/GPL-3"],
                     "https://gcc.gnu.org/",
                     "the compiler's C++ runtime, linked statically",
                     "Free Software Foundation, Inc.")


def mingw_runtime():
    return Component("mingw-w64 runtime (CRT, winpthreads)",
                     debian_version("mingw-w64-x86-64-dev"),
                     "ZPL-2.1 AND MIT AND BSD-3-Clause",
                     ["/usr/share/doc/mingw-w64-common/copyright"],
                     "https://www.mingw-w64.org/",
                     "the C runtime and threads of Windows programs, linked statically")


def emscripten_runtime():
    return Component("emscripten runtime (libc++, libc++abi, musl, JavaScript glue)",
                     debian_version("emscripten"),
                     "(MIT OR NCSA) AND MIT AND Apache-2.0 WITH LLVM-exception",
                     ["/usr/share/doc/emscripten/copyright",
                      "/usr/share/common-licenses/Apache-2.0"],
                     "https://github.com/emscripten-core/emscripten",
                     "the C++ runtime compiled into velloran.wasm and velloran.js")


def xterm():
    version = json.loads((xterm_folder() / "package.json").read_text())["version"]
    return Component("xterm.js", version, "MIT", [xterm_folder() / "LICENSE"],
                     "https://github.com/xtermjs/xterm.js",
                     "the terminal of the web page (xterm.js, xterm.css)")


# What each kind of release file holds. The source holds only the project's own code; its
# notices name every component that the builds of it compile in.
CONTENTS = {
    "deb": [velloran, cli11, nlohmann_json],
    "win64": [velloran, cli11, nlohmann_json, gcc_runtime, mingw_runtime],
    "web": [velloran, nlohmann_json, emscripten_runtime, xterm],
    "source": [velloran],
}
NOTICES = dict(CONTENTS, source=[velloran, cli11, nlohmann_json, gcc_runtime,
                                 mingw_runtime, emscripten_runtime, xterm])


def components(kind, table=CONTENTS):
    found = [make() for make in table[kind]]
    for component in found:
        component.copyright = component.copyright or first_copyright(notice_text(component))
    return found
