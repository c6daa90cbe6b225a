#!/usr/bin/env python3
"""The shared library exports the public interface and nothing else.

Reads the public headers with a scanner of its own: every function declared
at namespace scope (a line that starts with a return type and a name and an
opening parenthesis, marked L3DS_API or not) and the classes marked
L3DS_API. Then every symbol `nm -D --defined-only` lists must be one of them
(the C functions by their plain names, the C++ ones as meshpeek::Name(...) or
meshpeek::Class::member after demangling), every declared function must be
there, and the library's SONAME must name its major and minor version.

  exported_symbols_test.py --library libmeshpeek.so --version 0.4.7 HEADER...
"""
import argparse
import os
import re
import subprocess
import sys

# A declaration at column 0: return type words, then the name and "(".
# Comments, preprocessor lines, records, enums and constants do not match.
DECLARED_FUNCTION = re.compile(
    r"^(?:L3DS_API\s+)?(?!typedef|struct|enum|namespace|using|return)[A-Za-z_][\w:<>,]*(?:\s*[*&]+\s*|\s+)"
    r"(?:[\w:<>,]+(?:\s*[*&]+\s*|\s+))*?(\w+)\(", re.MULTILINE)
MARKED_CLASS = re.compile(r"^struct\s+L3DS_API\s+(\w+)", re.MULTILINE)


def public_names(headers):
    c_functions, cxx_functions, cxx_classes = set(), set(), set()
    for path in headers:
        if os.sep + "loader3ds" + os.sep in path:
            continue  # the former names, which only include the headers of meshpeek/
        with open(path, encoding="utf-8") as f:
            text = f.read()
        names = DECLARED_FUNCTION.findall(text)
        if path.endswith("meshpeek_c.h"):
            c_functions.update(names)
        else:
            cxx_functions.update(names)
        cxx_classes.update(MARKED_CLASS.findall(text))
    return c_functions, cxx_functions, cxx_classes


def exported(library, demangle):
    args = ["nm", "-D", "--defined-only"] + (["--demangle"] if demangle else []) + [library]
    lines = subprocess.run(args, check=True, capture_output=True, text=True).stdout.splitlines()
    symbols = []
    for line in lines:
        address, kind, name = line.split(" ", 2)
        if kind == "A":  # the version node (MESHPEEK_x.y)
            continue
        symbols.append(name.split("@")[0])
    return symbols


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("headers", nargs="+")
    args = parser.parse_args()
    c_functions, cxx_functions, cxx_classes = public_names(args.headers)
    failures = []
    if len(c_functions) < 10 or len(cxx_functions) < 10:
        failures.append(f"the scanner found too few public functions: {sorted(c_functions)} {sorted(cxx_functions)}")

    plain = exported(args.library, demangle=False)
    demangled = exported(args.library, demangle=True)
    for raw, name in zip(plain, demangled):
        if not raw.startswith("_Z"):
            if name not in c_functions:
                failures.append(f"exported, not a function of meshpeek_c.h: {name}")
            continue
        member = re.match(r"meshpeek::(\w+)::", name)
        function = re.match(r"meshpeek::(\w+)\(", name)
        if member and member.group(1) in cxx_classes:
            continue
        if function and function.group(1) in cxx_functions:
            continue
        failures.append(f"exported, not marked public in a header: {name}")
    missing = c_functions - set(plain)
    if missing:
        failures.append(f"C functions not exported: {sorted(missing)}")
    missing_cxx = {f for f in cxx_functions if not any(n.startswith(f"meshpeek::{f}(") for n in demangled)}
    if missing_cxx:
        failures.append(f"C++ functions not exported: {sorted(missing_cxx)}")

    major, minor = args.version.split(".")[:2]
    dynamic = subprocess.run(["readelf", "-d", args.library], check=True, capture_output=True, text=True).stdout
    soname = re.search(r"\(SONAME\)\s+Library soname: \[(.*)\]", dynamic)
    if not soname or soname.group(1) != f"libmeshpeek.so.{major}.{minor}":
        failures.append(f"SONAME {soname.group(1) if soname else None}, expected libmeshpeek.so.{major}.{minor}")

    for failure in failures:
        print(failure)
    print(f"{len(plain)} symbols exported: {len(c_functions)} C functions, "
          f"{len(plain) - len(c_functions)} C++ symbols; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
