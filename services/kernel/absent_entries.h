// The numbered kernel entries this kernel does not offer, as one table: each row is an entry's
// number and its arguments before the error word (every argument by address, as for all numbered
// entries). Modelling operations, faceting, intersections, attributes and stored bodies are not
// operations of this kernel; each of these entries leaves its outputs alone and answers
// KERNEL_NOT_AVAILABLE, so that a host may call any numbered entry and learn that it is not there.
// kernel.h declares every row and absent_entries.cpp defines it; a row that the kernel comes to
// offer leaves the table for a definition of its own.
#pragma once

#include <cstdint>

// X(number, argument types...) for each entry.
#define KERNEL_ABSENT_ENTRIES(X)                                                                  \
    X(001, const std::int32_t*, const double*, const std::int32_t*)                               \
    X(004, const std::int32_t*, void*, void*, const std::int32_t*, void*)                         \
    X(006, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*)                  \
    X(007, const std::int32_t*, const std::int32_t*, const double*, const double*,                \
      const std::int32_t*, void*, void*, void*, void*)                                            \
    X(008, const std::int32_t*, const std::int32_t*, void*, void*, const std::int32_t*, void*,    \
      void*, void*, void*)                                                                        \
    X(009, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*)           \
    X(010, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*)                  \
    X(011, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*)                \
    X(013, const std::int32_t*, void*, void*, void*, void*)                                       \
    X(014, const std::int32_t*, const double*, void*, void*)                                      \
    X(015, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*)                                                                                      \
    X(018, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      const std::int32_t*, void*, void*, void*)                                                   \
    X(019, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*, void*, void*, void*, void*, void*, void*, void*, void*, void*)                       \
    X(020, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*)                \
    X(022, void*, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(023, void*, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,    \
      void*)                                                                                      \
    X(028, const std::int32_t*, void*, const std::int32_t*, void*, void*, void*)                  \
    X(030, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      const std::int32_t*, void*, void*, void*, const std::int32_t*, void*, void*)                \
    X(031, void*, void*, const double*, const double*, const double*, void*)                      \
    X(035, const std::int32_t*, void*, void*)                                                     \
    X(036, void*, void*, const double*, const double*, const double*, void*)                      \
    X(039, const std::int32_t*, void*, void*, void*)                                              \
    X(040, void*, void*, const double*, const double*, void*)                                     \
    X(042, const std::int32_t*, void*)                                                            \
    X(045, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      void*)                                                                                      \
    X(046, void*, void*, const double*, void*, const double*, void*)                              \
    X(047, const double*, void*, void*)                                                           \
    X(048, void*, void*, void*)                                                                   \
    X(052, const std::int32_t*, void*, const std::int32_t*, void*)                                \
    X(054, const std::int32_t*, void*, const std::int32_t*, const std::int32_t*, void*,           \
      const std::int32_t*, void*, void*)                                                          \
    X(055, const std::int32_t*, void*, const std::int32_t*, const std::int32_t*, void*,           \
      const std::int32_t*, void*, void*)                                                          \
    X(056, const std::int32_t*, const std::int32_t*, void*, void*, void*)                         \
    X(058, const std::int32_t*, void*, const std::int32_t*, void*, void*, void*)                  \
    X(062, const std::int32_t*, const double*, void*)                                             \
    X(064, void*, void*, const double*, const std::int32_t*, const double*, void*)                \
    X(065, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*,                  \
      const std::int32_t*, void*)                                                                 \
    X(066, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      const std::int32_t*, void*, const std::int32_t*, void*)                                     \
    X(067, const std::int32_t*, void*, void*, const std::int32_t*, void*, void*, void*)           \
    X(068, const std::int32_t*, void*, void*)                                                     \
    X(070, const std::int32_t*, void*, void*, const double*, void*)                               \
    X(072, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      void*, void*, const std::int32_t*, const std::int32_t*, void*, void*)                       \
    X(073, const std::int32_t*, void*, const std::int32_t*, void*, void*, void*)                  \
    X(074, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*, void*,    \
      void*)                                                                                      \
    X(075, void*, const double*, void*)                                                           \
    X(077, const std::int32_t*, const std::int32_t*, const double*, const std::int32_t*,          \
      const std::int32_t*, void*, void*)                                                          \
    X(078, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      void*, void*, void*)                                                                        \
    X(079, void*, void*, const double*, const double*, void*)                                     \
    X(082, const std::int32_t*, const std::int32_t*, const std::int32_t*, const double*,          \
      const double*, const std::int32_t*, void*, void*, void*, void*)                             \
    X(083, const std::int32_t*, const std::int32_t*)                                              \
    X(084, const std::int32_t*, const std::int32_t*)                                              \
    X(085, const std::int32_t*, const std::int32_t*)                                              \
    X(090, const std::int32_t*)                                                                   \
    X(092, const std::int32_t*, const std::int32_t*)                                              \
    X(098, const std::int32_t*, void*)                                                            \
    X(099, const std::int32_t*, void*, void*)                                                     \
    X(100, const std::int32_t*, const std::int32_t*, void*, void*, void*)                         \
    X(103, const std::int32_t*, const std::int32_t*, void*)                                       \
    X(110, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,           \
      const std::int32_t*, void*, void*, void*, void*)                                            \
    X(115, const std::int32_t*, void*)                                                            \
    X(117, const std::int32_t*, void*)                                                            \
    X(118, const std::int32_t*, void*, void*, void*, void*)                                       \
    X(119, const std::int32_t*, const std::int32_t*, void*)                                       \
    X(120, const std::int32_t*, void*, const std::int32_t*, void*, void*, void*, void*, void*,    \
      void*, void*, void*)                                                                        \
    X(121, const std::int32_t*, void*, void*)                                                     \
    X(122, const std::int32_t*, void*, const std::int32_t*, const std::int32_t*)                  \
    X(126, const std::int32_t*, const double*, const std::int32_t*, const std::int32_t*,          \
      const std::int32_t*, const std::int32_t*, const double*, const std::int32_t*, void*, void*, \
      void*, void*)                                                                               \
    X(128, const std::int32_t*, const std::int32_t*, void*)                                       \
    X(132, const std::int32_t*, void*)                                                            \
    X(133, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*)                  \
    X(134, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*,    \
      const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*,  \
      void*, void*, void*, void*, void*, void*)                                                   \
    X(135, const std::int32_t*, void*, void*, void*, void*)                                       \
    X(136, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*)           \
    X(140, const std::int32_t*, const std::int32_t*, void*, void*)                                \
    X(142, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(143, const std::int32_t*, void*, const std::int32_t*, void*, const std::int32_t*, void*,    \
      void*, void*, void*, void*, void*)                                                          \
    X(148, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(149, const std::int32_t*, const std::int32_t*, void*, void*)                                \
    X(152, const std::int32_t*, void*)                                                            \
    X(153, const std::int32_t*, const std::int32_t*, void*, const double*, void*, void*, void*,   \
      void*, void*)                                                                               \
    X(154, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*, void*,    \
      void*, void*, void*, void*, void*, void*, void*)                                            \
    X(158, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*)                  \
    X(159, void*, void*, void*, void*, void*)                                                     \
    X(160, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*)                  \
    X(161, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(164, const std::int32_t*, const double*, const std::int32_t*, void*, void*, void*, void*,   \
      void*, void*, void*, void*, void*, void*, void*)                                            \
    X(166, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*, void*,    \
      void*, void*)                                                                               \
    X(167, const std::int32_t*, void*, void*, const double*, const std::int32_t*, void*, void*,   \
      void*, void*, void*, void*, void*, void*, void*, void*, void*)                              \
    X(169, const std::int32_t*, void*, void*, void*, void*)                                       \
    X(171, const std::int32_t*, void*, void*, void*)                                              \
    X(172, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*, void*)    \
    X(173, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*, void*)    \
    X(174, const std::int32_t*, void*, const std::int32_t*, const std::int32_t*,                  \
      const std::int32_t*, void*, void*, void*, void*)                                            \
    X(176, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(177, const std::int32_t*, void*)                                                            \
    X(178, const std::int32_t*, void*, void*)                                                     \
    X(183, const std::int32_t*, const std::int32_t*, void*, void*, void*)                         \
    X(184, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*)                  \
    X(185, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*, void*,    \
      void*)                                                                                      \
    X(187, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*)                  \
    X(188, const std::int32_t*, void*, void*, void*, void*, void*)                                \
    X(189, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*)                  \
    X(190, const std::int32_t*, void*, void*)                                                     \
    X(192, const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*, void*)    \
    X(198, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*, void*,    \
      void*)                                                                                      \
    X(200, const std::int32_t*, void*)                                                            \
    X(201, const std::int32_t*, const std::int32_t*, void*, void*, const double*,                 \
      const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*)                \
    X(208, const std::int32_t*, const std::int32_t*)                                              \
    X(209, const std::int32_t*, void*, void*)                                                     \
    X(210, const std::int32_t*, const std::int32_t*, const double*, void*, void*)                 \
    X(211, const std::int32_t*, void*)                                                            \
    X(212, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*, void*,    \
      void*, void*, void*)                                                                        \
    X(213, const std::int32_t*, void*)                                                            \
    X(214)                                                                                        \
    X(215)                                                                                        \
    X(218, const std::int32_t*, void*, void*, const std::int32_t*, const std::int32_t*, void*,    \
      const std::int32_t*, const std::int32_t*)                                                   \
    X(221, const std::int32_t*, const std::int32_t*, void*)                                       \
    X(222, const std::int32_t*, void*, const std::int32_t*)                                       \
    X(224, const std::int32_t*, void*, void*, const std::int32_t*, void*)                         \
    X(225, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*)                  \
    X(227, const std::int32_t*, const std::int32_t*, const std::int32_t*)                         \
    X(228, const std::int32_t*, const std::int32_t*)                                              \
    X(230, const std::int32_t*, void*)                                                            \
    X(231, const std::int32_t*, const std::int32_t*, void*, void*)                                \
    X(233, const std::int32_t*, void*, void*, void*)                                              \
    X(237, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*, void*)    \
    X(238)                                                                                        \
    X(244, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*, void*)    \
    X(245, const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*, void*,    \
      void*, void*, void*, void*)                                                                 \
    X(246, const std::int32_t*, const std::int32_t*, void*)                                       \
    X(247, const std::int32_t*, const std::int32_t*, const std::int32_t*, void*)                  \
    X(249, const std::int32_t*)

// Turns one row into a prototype, with the error word added last. __VA_OPT__ supplies the comma
// only when the row has argument types: row 214 becomes kernel_entry_214(std::int32_t* error), and
// row 042 becomes kernel_entry_042(const std::int32_t*, void*, std::int32_t* error). The number is
// pasted as text, never evaluated, so its leading zeros are part of the name and 008 is no
// malformed octal constant. The semicolon is included because rows follow one another without
// separators. Keep the parameter list in step with the defining macro: a difference would declare
// an overload that has no definition, and callers would fail to link.
#define KERNEL_ABSENT_ENTRY_DECLARE(number, ...) \
    void kernel_entry_##number(__VA_OPT__(__VA_ARGS__, ) std::int32_t* error);
