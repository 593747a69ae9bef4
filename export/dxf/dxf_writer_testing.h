// Tests of the DXF writer: faults that the writer's tests provoke on purpose.
#pragma once

// The next filling of the writer's per-file tables runs out of memory (std::bad_alloc), as a
// full heap would make it.
#ifdef MDDXF_TEST_HOOKS
void dxf_table_fill_fail_next();
#endif
