// What the rebuilds by type name ask of the feature services: the checks of their definitions
// and the tool bodies of their inputs. A tool list is a kernel tag list (kind 10003) of the tool
// bodies of one input; the tool lists of a feature are a kernel tag list of such lists.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The preparation of the definition of a directional sweep of tools (and of the grown-tool
// combination) before its rebuild: nothing is kept apart from the definition here, so *status is
// 0 (a definition without inputs gives no tools and so no result).
void t5_prepare(persistent_object* definition, std::int32_t* status);
void t6_prepare(persistent_object* definition, std::int32_t* status);
// The tool lists of the inputs (an object list of links): one list per input whose end node has
// a live result body, holding that body; point and direction are the feature's (a tool may be
// chosen by them; every tool is taken here). A new list of lists, 0 when there is no tool.
void t5_tools_collect(persistent_object* node, persistent_object* inputs, const double point[3],
                      const double direction[3], std::int32_t* tool_lists);
// The offset that places a tool for the sweep: tools are kept about the origin and the
// feature's point places them.
void t5_tool_prepare(persistent_object* node, std::int32_t tool_list, const double point[3],
                     const double direction[3], double work[3]);
// The first live body of a tool list, 0 when none.
void t5_tool_body(std::int32_t tool_list, kernel_tag* body);
// Deletes every list held by the list, then the list (0 is no list).
void value_lists_delete(std::int32_t list);

// ==== What the result-body rebuild asks of the feature services
// The rebuild mode of a feature: 2 for a node flagged as keeping a copy of its body across its
// rebuilds (its copy-keeping byte), else 1.
std::int32_t feature_rebuild_mode(persistent_object* node);
constexpr std::int32_t FEATURE_REBUILD_PLAIN = 1;
constexpr std::int32_t FEATURE_REBUILD_COPY_KEPT = 2;
// Before a node lets go of its former result body: the features' services forget the body as a
// replaced entity (the current model's replacement pair of the tag), so that nothing later takes
// the released body for the entity it replaced.
void result_release_hook(kernel_tag tag);
// Whether the feature brings an extra tool of its own to the combination: none here.
std::uint8_t feature_extra_tool_test(persistent_object* node);
// Whether the answer is one of the combining operation's own (no result, tool no solid, result
// no valid solid, tool among the targets); any other goes to the kernel's status check.
std::uint8_t kernel_answer_known(std::int32_t answer);
// The message code of a combining answer: no result gives 670029, the others 670030.
message_code kernel_answer_code(std::int32_t answer);
// The check of a tool body's combined result (the result list of the combination; the node and
// the body are not read here): *status 0 when the list's first body is a live body with faces,
// else 670030.
void tool_body_check(persistent_object* node, std::int32_t result, kernel_tag body,
                     std::int32_t* status);
// The end of a rebuild of the rounding kind abandoned before its kernel call: no answer of an
// earlier rebuild is left to be reported with its failure.
void rebuild_abort();
// The entities of a member list's rebuild: the live bodies of the end nodes of its members (the
// links of the definition's word-3 list, each ending at its word 7) as a new tag list in *first,
// their faces as a new tag list in *second; *third is not used (0). A member whose end node has no
// live body answers KERNEL_BAD_TAG with no lists. *status 0.
void t6b_build(std::int32_t number, persistent_object* node, std::int32_t* first,
               std::int32_t* second, std::int32_t* third, std::int32_t* status,
               std::int32_t* answer);
constexpr std::int32_t MEMBER_LIST_WORD = 3;
