"""Reads a DXF file with ezdxf, an independent reader, and audits it.

Usage: dxf_audit.py FILE [--list]. Prints what the reader or its audit found and exits 1 when
the file cannot be read or the audit reports an error (fixes that the audit would apply count as
errors too: the file must need none); exits 0 otherwise. With --list it then prints, as the
reader sees them, the entities of the model space and of every block, one a line: the block's
name ("*Model_Space" for the model space), the entity's type, its layer and its values,
tab-separated.
"""
import sys

import ezdxf

# ezdxf 0.18 makes a spare SEQEND for every polyline it loads from a BLOCK of a release-12
# file and then deletes it in the audit; its own release-12 files get the same finding. It says
# nothing about the file, so it is the one finding that is not counted.
def reader_artefact(entry):
    return (entry.code == 202 and entry.message.startswith("Deleted SEQEND(")
            and entry.message.endswith("invalid owner handle #None."))


def values_of(entity):
    dxf = entity.dxf
    kind = entity.dxftype()
    point = lambda p: f"{p[0]:.6g},{p[1]:.6g},{p[2]:.6g}"
    if kind == "TEXT":
        return [dxf.text, f"{dxf.height:.6g}", f"{dxf.rotation:.6g}", point(dxf.insert)]
    if kind == "DIMENSION":
        return [dxf.geometry, str(dxf.dimtype), point(dxf.defpoint), point(dxf.defpoint2),
                point(dxf.defpoint3), point(dxf.text_midpoint), dxf.get("text", "")]
    if kind == "LINE":
        return [point(dxf.start), point(dxf.end)]
    if kind == "POINT":
        return [point(dxf.location)]
    if kind == "CIRCLE":
        return [point(dxf.center), f"{dxf.radius:.6g}"]
    if kind == "ARC":
        return [point(dxf.center), f"{dxf.radius:.6g}", repr(dxf.start_angle),
                repr(dxf.end_angle)]
    if kind == "INSERT":
        return [dxf.name, point(dxf.insert)]
    # Mesh and face vertices in full precision: tests measure how far they lie from surfaces.
    exact = lambda p: f"{p[0]!r},{p[1]!r},{p[2]!r}"
    if kind == "POLYLINE":
        return [exact(vertex.dxf.location) for vertex in entity.vertices]
    if kind == "3DFACE":
        return [exact(entity.dxf.get(f"vtx{k}")) for k in range(4)]
    return []


def listing(doc):
    for block in doc.blocks:
        if block.name.lower() == "*paper_space":
            continue
        for entity in block:
            print("\t".join([block.name, entity.dxftype(), entity.dxf.layer] +
                            values_of(entity)))


def main(path, list_entities=False):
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
    if list_entities and not problems:
        listing(doc)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--list"):
        print("usage: dxf_audit.py FILE [--list]")
        sys.exit(2)
    sys.exit(main(sys.argv[1], len(sys.argv) == 3))
