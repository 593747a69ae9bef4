// The one boolean routine of the kernel, shared by the subtraction entry and the combining
// operation (kernel sources only).
#pragma once

#include <BOPAlgo_Operation.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "services/kernel/kernel.h"

struct BooleanOutcome {
    bool met = false;  // the tool changed or took away some face or edge of the body
    // The body first, then any body made for a further solid; empty when nothing is left (the
    // body then stays as it was).
    std::vector<kernel_tag> bodies;
};

// Combines a solid body with a tool body by the operation (subtraction, union or intersection).
// The body keeps its tag and takes the result; a face or edge the operation cuts keeps its tag
// on one piece and its attributes go to the others, and the faces the tool leaves in the result
// take the attributes of the tool faces they come from. With apart set each further solid of
// the result becomes a body of its own (the body keeping the one that holds most of it, and the
// faces of the others keeping their sources' attributes); otherwise the body holds every solid.
// The tool is left as it was. A subtraction by a tool that does not touch the body leaves it as
// it is (met false). 546 when the library finds no result, 547 when the result is no valid solid.
std::int32_t boolean_run(kernel_tag body_tag, kernel_tag tool_tag, BOPAlgo_Operation kind,
                         bool apart, BooleanOutcome* outcome);

// Whether the result of a boolean operation on a body is a valid solid. The body is the result
// of earlier checked work, so the faces the operation took from it unchanged keep their checked
// geometry and bounds: only the faces it made or cut are checked (with their wires, edges and
// vertices), then every shell (closed and consistently oriented) and every solid of the result.
bool boolean_result_valid(const TopoDS_Shape& result, const TopoDS_Shape& body);
