"""Reads a DXF file with ezdxf, an independent reader, and audits it.

Usage: dxf_audit.py FILE. Prints what the reader or its audit found and exits 1 when the file
cannot be read or the audit reports an error (fixes that the audit would apply count as
errors too: the file must need none); exits 0 otherwise.
"""
import sys

import ezdxf

# ezdxf 0.18 makes a spare SEQEND for every polyline it loads from a BLOCK of a release-12
# file and then deletes it in the audit; its own release-12 files get the same finding. It says
# nothing about the file, so it is the one finding that is not counted.
def reader_artefact(entry):
    return (entry.code == 202 and entry.message.startswith("Deleted SEQEND(")
            and entry.message.endswith("invalid owner handle #None."))


def main(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any refusal of the reader counts
        print(f"{path}: not readable: {error}")
        return 1
    auditor = doc.audit()
    problems = [entry for entry in list(auditor.errors) + list(auditor.fixes)
                if not reader_artefact(entry)]
    for entry in problems:
        print(f"{path}: code {entry.code}: {entry.message}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: dxf_audit.py FILE")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
