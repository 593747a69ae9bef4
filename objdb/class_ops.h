// Class operations of model nodes: the 22 operations defined on the definition root class, whose
// bodies the class modules install for their definition classes. A caller never calls a body:
// it calls the operation's invoker with the model node; the invoker packs the arguments into the
// operation's frame and has the store dispatch the operation on the node's definition record,
// where the body of the nearest class in the definition's class chain runs through the
// operation's adapter. Without a body anywhere the frame's result stays 0.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The word of a model node that holds its definition record (an object id).
constexpr std::int32_t NODE_DEFINITION_WORD = 17;
// The word of a model node that holds the handle of its kernel body.
constexpr std::int32_t NODE_KERNEL_BODY_WORD = 31;
constexpr std::int32_t CLASS_OPERATION_COUNT = 22;
// The operations a regeneration asks about by number: a node's evaluation and its rebuild.
constexpr std::int32_t NODE_OPERATION_EVALUATE = 9;
constexpr std::int32_t NODE_OPERATION_REBUILD = 10;

// The root of the definition classes; CLASS_NONE until class_operations_define has run.
class_id definition_root_class();
// Defines the definition root class with the store and the 22 operations on it in order, and
// keeps their ids; any further call does nothing. The start-up of the services calls it before
// any class module installs a body; the setters and invokers call it on first use as well.
void class_operations_define();
// The store's id of operation 1 to 22.
std::int32_t class_op_id(std::int32_t operation);

// ---- Bodies: the model node first, then the operation's arguments; 0 for success ---------------
using class_op_body_01 = std::int32_t (*)(persistent_object* node);
using class_op_body_02 = std::int32_t (*)(persistent_object* node, const double* matrix);
using class_op_body_03 = std::int32_t (*)(persistent_object* node, std::int32_t flags,
                                          persistent_object* set);
using class_op_body_04 = std::int32_t (*)(persistent_object* node, std::uint8_t flag,
                                          persistent_object* set);
using class_op_body_05 = class_op_body_01;
using class_op_body_06 = std::int32_t (*)(persistent_object* node, persistent_object*** objects,
                                          char*** labels, std::int32_t* count);
using class_op_body_07 = std::int32_t (*)(persistent_object* node, double* triple);
using class_op_body_08 = std::int32_t (*)(persistent_object* node, double* triples,
                                          std::int32_t* count);
using class_op_body_09 = std::int32_t (*)(persistent_object* node, std::int32_t* value);
using class_op_body_10 = std::int32_t (*)(persistent_object* node, std::int32_t a, std::int32_t b,
                                          std::int32_t c, persistent_object* set);
using class_op_body_11 = std::int32_t (*)(persistent_object* node, std::int32_t version);
using class_op_body_12 = std::int32_t (*)(persistent_object* node, std::int32_t value);
using class_op_body_13 = std::int32_t (*)(persistent_object* node, void* report);
using class_op_body_14 = class_op_body_01;
using class_op_body_15 = std::int32_t (*)(persistent_object* node, std::uint8_t flag);
using class_op_body_16 = std::int32_t (*)(persistent_object* node, std::int32_t value,
                                          persistent_object*** array, std::int32_t* count);
using class_op_body_17 = std::int32_t (*)(persistent_object* node, char** text);
using class_op_body_18 = class_op_body_09;
using class_op_body_19 = class_op_body_01;
using class_op_body_20 = class_op_body_01;
using class_op_body_21 = std::int32_t (*)(persistent_object* node, std::int32_t a, std::int32_t b,
                                          std::int32_t* value);
using class_op_body_22 = class_op_body_01;

// ---- Setters: install a body of the operation for a class
// ----------------------------------------
void class_op_set_01(class_id cls, class_op_body_01 body);
void class_op_set_02(class_id cls, class_op_body_02 body);
void class_op_set_03(class_id cls, class_op_body_03 body);
void class_op_set_04(class_id cls, class_op_body_04 body);
void class_op_set_05(class_id cls, class_op_body_05 body);
void class_op_set_06(class_id cls, class_op_body_06 body);
void class_op_set_07(class_id cls, class_op_body_07 body);
void class_op_set_08(class_id cls, class_op_body_08 body);
void class_op_set_09(class_id cls, class_op_body_09 body);
void class_op_set_10(class_id cls, class_op_body_10 body);
void class_op_set_11(class_id cls, class_op_body_11 body);
void class_op_set_12(class_id cls, class_op_body_12 body);
void class_op_set_13(class_id cls, class_op_body_13 body);
void class_op_set_14(class_id cls, class_op_body_14 body);
void class_op_set_15(class_id cls, class_op_body_15 body);
void class_op_set_16(class_id cls, class_op_body_16 body);
void class_op_set_17(class_id cls, class_op_body_17 body);
void class_op_set_18(class_id cls, class_op_body_18 body);
void class_op_set_19(class_id cls, class_op_body_19 body);
void class_op_set_20(class_id cls, class_op_body_20 body);
void class_op_set_21(class_id cls, class_op_body_21 body);
void class_op_set_22(class_id cls, class_op_body_22 body);

// ---- Invokers: the node, then the arguments (outputs as addresses); answer the body's result ---
// A node without a definition record cannot be dispatched: the store reports the invalid object.
std::int32_t class_op_call_01(persistent_object* node);                        // detach
std::int32_t class_op_call_02(persistent_object* node, const double* matrix);  // 16 doubles
std::int32_t class_op_call_03(persistent_object* node, std::int32_t flags, persistent_object* set);
std::int32_t class_op_call_04(persistent_object* node, std::uint8_t flag, persistent_object* set);
std::int32_t class_op_call_05(persistent_object* node);
std::int32_t class_op_call_06(persistent_object* node, persistent_object*** objects_out,
                              char*** labels_out, std::int32_t* count_out);
// One triple (three doubles).
std::int32_t class_op_call_07(persistent_object* node, double* triple_out);
// Up to two triples: count x 3 doubles are copied (at most the six the frame holds), then the
// count is stored.
std::int32_t class_op_call_08(persistent_object* node, double* triples_out,
                              std::int32_t* count_out);
std::int32_t class_op_call_09(persistent_object* node, std::int32_t* value_out);
// Dispatched from the class given, not from the definition's own class.
std::int32_t class_op_call_10(persistent_object* node, class_id cls, std::int32_t a, std::int32_t b,
                              std::int32_t c, persistent_object* set);
std::int32_t class_op_call_10_own_class(persistent_object* node, std::int32_t a, std::int32_t b,
                                        std::int32_t c, persistent_object* set);
std::int32_t class_op_call_11(persistent_object* node, std::int32_t version);
std::int32_t class_op_call_12(persistent_object* node, std::int32_t value);
std::int32_t class_op_call_13(persistent_object* node, void* report);
std::int32_t class_op_call_14(persistent_object* node);
std::int32_t class_op_call_15(persistent_object* node, class_id cls, std::uint8_t flag);
std::int32_t class_op_call_15_own_class(persistent_object* node, std::uint8_t flag);
std::int32_t class_op_call_16(persistent_object* node, std::int32_t value,
                              persistent_object*** array_out, std::int32_t* count_out);
std::int32_t class_op_call_17(persistent_object* node, char** text_out);
std::int32_t class_op_call_18(persistent_object* node, std::int32_t* value_out);
std::int32_t class_op_call_19(persistent_object* node);
std::int32_t class_op_call_20(persistent_object* node);
std::int32_t class_op_call_21(persistent_object* node, std::int32_t a, std::int32_t b,
                              std::int32_t* value_in_out);
std::int32_t class_op_call_22(persistent_object* node);  // the node's removal
