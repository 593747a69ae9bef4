// The checked wrappers of the kernel's 249 numbered entries, made from one table of position,
// name and argument shape. A wrapper takes each scalar argument by value (I: a 32-bit integer or
// kernel tag, D: a double) and each pointer as it is (P); it calls the kernel entry of its
// position with the address of its own copy of each scalar, each pointer as it came and the
// address of its error word, hands a nonzero word to kernel_error_dispatch, ends the one-shot
// ignore list and answers the error word: 0 after success, otherwise a code the caller put on the
// ignore list (every other code unwinds from the dispatch). kernel_context_word_query (180) is
// the one exception: it reports a failure at once, without the dispatch, as the kernel error
// reports themselves call it.
//
// A pointer argument has the type the kernel entry gives it. Each row is checked against the
// entry's parameters when its wrapper is made: one argument per letter and the error word last,
// an I where the entry takes a 32-bit integer by address, a D where it takes a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "services/kernel/kernel.h"

// ---- The end of a checked call (kernel_dispatch.cpp) -------------------------------------------
// A nonzero word goes to kernel_error_dispatch; then the ignore list is cleared. Answers the word.
std::int32_t kernel_checked_finish(std::int32_t error);
// The end of the context query: a nonzero word is reported at once as 820000 + code, without the
// handlers of the dispatch; otherwise as kernel_checked_finish.
std::int32_t kernel_context_query_finish(std::int32_t error);

// ---- The table ----------------------------------------------------------------------------------
// X(position, wrapper, shape): the position with three digits (it names kernel_entry_NNN), the
// wrapper's name, one letter per argument in order (the error word is never written). Positions
// 214, 215 and 238 take no argument.
// clang-format off
#define KERNEL_WRAPPER_TABLE(X) \
    X(001, kernel_wrapper_001, "IDI") \
    X(002, kernel_wrapper_002, "IPPP") \
    X(003, kernel_entity_transform_checked, "II") \
    X(004, kernel_wrapper_004, "IPPIP") \
    X(005, kernel_wrapper_005, "III") \
    X(006, kernel_wrapper_006, "IIPPPP") \
    X(007, kernel_wrapper_007, "IIDDIPPPP") \
    X(008, kernel_wrapper_008, "IIPPIPPPP") \
    X(009, kernel_wrapper_009, "IPPPPPPPP") \
    X(010, kernel_wrapper_010, "IPPPPPPP") \
    X(011, kernel_wrapper_011, "IIIIIPPPPPPPP") \
    X(012, kernel_wrapper_012, "I") \
    X(013, kernel_wrapper_013, "IPPPP") \
    X(014, kernel_wrapper_014, "IDPP") \
    X(015, kernel_wrapper_015, "IIIPPPP") \
    X(016, kernel_wrapper_016, "II") \
    X(017, kernel_wrapper_017, "IIIPPPPP") \
    X(018, kernel_wrapper_018, "IIIIIPPP") \
    X(019, kernel_wrapper_019, "IIIPPPPPPPPPPPPP") \
    X(020, kernel_wrapper_020, "IIIPPPPPPPPPPPPPP") \
    X(021, kernel_wrapper_021, "PIIPPPPPPPP") \
    X(022, kernel_wrapper_022, "PIIPPPPPPPPP") \
    X(023, kernel_wrapper_023, "PIIPPPPPP") \
    X(024, kernel_wrapper_024, "IP") \
    X(025, kernel_list_length_checked, "IP") \
    X(026, kernel_wrapper_026, "IP") \
    X(027, kernel_entity_copy_checked, "IP") \
    X(028, kernel_wrapper_028, "IPIPPP") \
    X(029, kernel_wrapper_029, "IIIPPIPP") \
    X(030, kernel_wrapper_030, "IIIIIPPPIPP") \
    X(031, kernel_wrapper_031, "PPDDDP") \
    X(032, kernel_wrapper_032, "IIPPP") \
    X(033, kernel_wrapper_033, "DDDP") \
    X(034, kernel_wrapper_034, "PPDP") \
    X(035, kernel_wrapper_035, "IPP") \
    X(036, kernel_wrapper_036, "PPDDDP") \
    X(037, kernel_wrapper_037, "PPDDP") \
    X(038, kernel_wrapper_038, "IIDP") \
    X(039, kernel_wrapper_039, "IPPP") \
    X(040, kernel_wrapper_040, "PPDDP") \
    X(041, kernel_wrapper_041, "PPDP") \
    X(042, kernel_wrapper_042, "IP") \
    X(043, kernel_wrapper_043, "IIIPIPIPIP") \
    X(044, kernel_wrapper_044, "IIP") \
    X(045, kernel_wrapper_045, "IIIIP") \
    X(046, kernel_wrapper_046, "PPDPDP") \
    X(047, kernel_wrapper_047, "DPP") \
    X(048, kernel_wrapper_048, "PPP") \
    X(049, kernel_wrapper_049, "PPDP") \
    X(050, kernel_transform_create_checked, "PP") \
    X(051, kernel_wrapper_051, "PDP") \
    X(052, kernel_wrapper_052, "IPIP") \
    X(053, kernel_wrapper_053, "IPPP") \
    X(054, kernel_wrapper_054, "IPIIPIPP") \
    X(055, kernel_wrapper_055, "IPIIPIPP") \
    X(056, kernel_wrapper_056, "IIPPP") \
    X(057, kernel_wrapper_057, "IPPPPPPP") \
    X(058, kernel_wrapper_058, "IPIPPP") \
    X(059, kernel_wrapper_059, "PPP") \
    X(060, kernel_list_create_checked, "IP") \
    X(061, kernel_wrapper_061, "P") \
    X(062, kernel_wrapper_062, "IDP") \
    X(063, kernel_wrapper_063, "PPP") \
    X(064, kernel_wrapper_064, "PPDIDP") \
    X(065, kernel_wrapper_065, "IIIPIP") \
    X(066, kernel_wrapper_066, "IIIIIPIP") \
    X(067, kernel_wrapper_067, "IPPIPPP") \
    X(068, kernel_wrapper_068, "IPP") \
    X(069, kernel_wrapper_069, "IP") \
    X(070, kernel_wrapper_070, "IPPDP") \
    X(071, kernel_wrapper_071, "IIPPP") \
    X(072, kernel_wrapper_072, "IIIIPPIIPP") \
    X(073, kernel_wrapper_073, "IPIPPP") \
    X(074, kernel_wrapper_074, "IIPIPPP") \
    X(075, kernel_wrapper_075, "PDP") \
    X(076, kernel_wrapper_076, "PDP") \
    X(077, kernel_wrapper_077, "IIDIIPP") \
    X(078, kernel_wrapper_078, "IIIIPPP") \
    X(079, kernel_wrapper_079, "PPDDP") \
    X(080, kernel_wrapper_080, "PPDDP") \
    X(081, kernel_wrapper_081, "IDDP") \
    X(082, kernel_wrapper_082, "IIIDDIPPPP") \
    X(083, kernel_wrapper_083, "II") \
    X(084, kernel_wrapper_084, "II") \
    X(085, kernel_wrapper_085, "II") \
    X(086, kernel_wrapper_086, "I") \
    X(087, kernel_wrapper_087, "IIPPPP") \
    X(088, kernel_wrapper_088, "I") \
    X(089, kernel_list_remove_checked, "III") \
    X(090, kernel_wrapper_090, "I") \
    X(091, kernel_wrapper_091, "I") \
    X(092, kernel_wrapper_092, "II") \
    X(093, kernel_wrapper_093, "I") \
    X(094, kernel_entity_box_checked, "IP") \
    X(095, kernel_body_type_checked, "IP") \
    X(096, kernel_wrapper_096, "IIP") \
    X(097, kernel_wrapper_097, "IPPPP") \
    X(098, kernel_wrapper_098, "IP") \
    X(099, kernel_wrapper_099, "IPP") \
    X(100, kernel_wrapper_100, "IIPPP") \
    X(101, kernel_wrapper_101, "IP") \
    X(102, kernel_entity_property_checked, "IIPP") \
    X(103, kernel_wrapper_103, "IIP") \
    X(104, kernel_entity_extreme_checked, "IPPPPP") \
    X(105, kernel_wrapper_105, "IPPP") \
    X(106, kernel_wrapper_106, "IP") \
    X(107, kernel_wrapper_107, "IPP") \
    X(108, kernel_wrapper_108, "IPPP") \
    X(109, kernel_parameter_box_checked, "IPP") \
    X(110, kernel_wrapper_110, "IIPIPIPPPP") \
    X(111, kernel_wrapper_111, "IPPPPP") \
    X(112, kernel_wrapper_112, "IPPPPPP") \
    X(113, kernel_curve_evaluate_checked, "IDIP") \
    X(114, kernel_wrapper_114, "IDDIIIPP") \
    X(115, kernel_wrapper_115, "IP") \
    X(116, kernel_wrapper_116, "IPPPPPPPP") \
    X(117, kernel_wrapper_117, "IP") \
    X(118, kernel_wrapper_118, "IPPPP") \
    X(119, kernel_wrapper_119, "IIP") \
    X(120, kernel_wrapper_120, "IPIPPPPPPPP") \
    X(121, kernel_wrapper_121, "IPP") \
    X(122, kernel_wrapper_122, "IPII") \
    X(123, kernel_list_ints_get_checked, "IIIP") \
    X(124, kernel_list_reals_get_checked, "IIIP") \
    X(125, kernel_list_tags_get_checked, "IIIP") \
    X(126, kernel_wrapper_126, "IDIIIIDIPPPP") \
    X(127, kernel_wrapper_127, "IIP") \
    X(128, kernel_wrapper_128, "IIP") \
    X(129, kernel_wrapper_129, "IIP") \
    X(130, kernel_wrapper_130, "IIIPP") \
    X(131, kernel_entity_list_of_kind_checked, "IIPP") \
    X(132, kernel_wrapper_132, "IP") \
    X(133, kernel_wrapper_133, "IIIP") \
    X(134, kernel_wrapper_134, "IIIIIIIPIPPPPPP") \
    X(135, kernel_wrapper_135, "IPPPP") \
    X(136, kernel_wrapper_136, "IIIPP") \
    X(137, kernel_wrapper_137, "IIP") \
    X(138, kernel_wrapper_138, "IP") \
    X(139, kernel_entity_value_of_kind_checked, "IIP") \
    X(140, kernel_wrapper_140, "IIPP") \
    X(141, kernel_geometry_of_checked, "IPP") \
    X(142, kernel_wrapper_142, "IIIPPPPPPP") \
    X(143, kernel_wrapper_143, "IPIPIPPPPPP") \
    X(144, kernel_wrapper_144, "IPIPPPPPP") \
    X(145, kernel_wrapper_145, "IPIPPPPPP") \
    X(146, kernel_wrapper_146, "IIIPPPPPPP") \
    X(147, kernel_wrapper_147, "IIIPPPPPPP") \
    X(148, kernel_wrapper_148, "IIIPPPPPPP") \
    X(149, kernel_wrapper_149, "IIPP") \
    X(150, kernel_wrapper_150, "I") \
    X(151, kernel_wrapper_151, "IIIIIPPP") \
    X(152, kernel_wrapper_152, "IP") \
    X(153, kernel_wrapper_153, "IIPDPPPPP") \
    X(154, kernel_wrapper_154, "IIPPPPPPPPPPPPP") \
    X(155, kernel_wrapper_155, "I") \
    X(156, kernel_wrapper_156, "I") \
    X(157, kernel_wrapper_157, "IDIIIIDIPP") \
    X(158, kernel_wrapper_158, "IIPPPP") \
    X(159, kernel_wrapper_159, "PPPPP") \
    X(160, kernel_wrapper_160, "IPPPPPPP") \
    X(161, kernel_wrapper_161, "IPPPPPPPPPPPPP") \
    X(162, kernel_wrapper_162, "IDIPPPPPPPP") \
    X(163, kernel_wrapper_163, "IDIPPPPPPPP") \
    X(164, kernel_wrapper_164, "IDIPPPPPPPPPPP") \
    X(165, kernel_wrapper_165, "IPPPPPPP") \
    X(166, kernel_wrapper_166, "IPPPPPPPPPPP") \
    X(167, kernel_wrapper_167, "IPPDIPPPPPPPPPPP") \
    X(168, kernel_wrapper_168, "IPPDDDPP") \
    X(169, kernel_wrapper_169, "IPPPP") \
    X(170, kernel_wrapper_170, "IPPP") \
    X(171, kernel_wrapper_171, "IPPP") \
    X(172, kernel_wrapper_172, "IIPPPPPP") \
    X(173, kernel_wrapper_173, "IIPPPPPP") \
    X(174, kernel_wrapper_174, "IPIIIPPPP") \
    X(175, kernel_curve_query_checked, "IIPPPPPPP") \
    X(176, kernel_wrapper_176, "IPPPPPPPPPPPPP") \
    X(177, kernel_wrapper_177, "IP") \
    X(178, kernel_wrapper_178, "IPP") \
    X(179, kernel_option_get_checked, "IPP") \
    X(180, kernel_context_word_query, "IPPP") \
    X(181, kernel_wrapper_181, "IPP") \
    X(182, kernel_wrapper_182, "IPPP") \
    X(183, kernel_wrapper_183, "IIPPP") \
    X(184, kernel_wrapper_184, "IIPPPP") \
    X(185, kernel_wrapper_185, "IIPPPPPPP") \
    X(186, kernel_wrapper_186, "IPPPPPP") \
    X(187, kernel_wrapper_187, "IPPPPPPP") \
    X(188, kernel_wrapper_188, "IPPPPP") \
    X(189, kernel_wrapper_189, "IPPPPPPP") \
    X(190, kernel_wrapper_190, "IPP") \
    X(191, kernel_wrapper_191, "IIPPPPP") \
    X(192, kernel_wrapper_192, "IPPPPPPPPP") \
    X(193, kernel_wrapper_193, "IPPPPPP") \
    X(194, kernel_wrapper_194, "IP") \
    X(195, kernel_wrapper_195, "IPP") \
    X(196, kernel_wrapper_196, "IP") \
    X(197, kernel_wrapper_197, "IPPPPP") \
    X(198, kernel_wrapper_198, "IIPPPPPPP") \
    X(199, kernel_wrapper_199, "IPPPPPP") \
    X(200, kernel_wrapper_200, "IP") \
    X(201, kernel_wrapper_201, "IIPPDIIPPPPP") \
    X(202, kernel_wrapper_202, "I") \
    X(203, kernel_wrapper_203, "II") \
    X(204, kernel_list_ints_add_checked, "IIIP") \
    X(205, kernel_list_reals_add_checked, "IIIP") \
    X(206, kernel_list_tags_add_checked, "IIIP") \
    X(207, kernel_wrapper_207, "IIIPPPPPP") \
    X(208, kernel_wrapper_208, "II") \
    X(209, kernel_wrapper_209, "IPP") \
    X(210, kernel_wrapper_210, "IIDPP") \
    X(211, kernel_wrapper_211, "IP") \
    X(212, kernel_wrapper_212, "IIIPPPPPP") \
    X(213, kernel_wrapper_213, "IP") \
    X(214, kernel_wrapper_214, "") \
    X(215, kernel_wrapper_215, "") \
    X(216, kernel_wrapper_216, "IPPII") \
    X(217, kernel_wrapper_217, "IPPIIP") \
    X(218, kernel_wrapper_218, "IPPIIPII") \
    X(219, kernel_wrapper_219, "IPPIIP") \
    X(220, kernel_wrapper_220, "IPPII") \
    X(221, kernel_wrapper_221, "IIP") \
    X(222, kernel_wrapper_222, "IPI") \
    X(223, kernel_wrapper_223, "IIPPPPPP") \
    X(224, kernel_wrapper_224, "IPPIP") \
    X(225, kernel_wrapper_225, "IIPPPP") \
    X(226, kernel_option_set_checked, "IID") \
    X(227, kernel_wrapper_227, "III") \
    X(228, kernel_wrapper_228, "II") \
    X(229, kernel_wrapper_229, "IDPP") \
    X(230, kernel_wrapper_230, "IP") \
    X(231, kernel_wrapper_231, "IIPP") \
    X(232, kernel_wrapper_232, "IIPP") \
    X(233, kernel_wrapper_233, "IPPP") \
    X(234, kernel_list_ints_find_checked, "IIIP") \
    X(235, kernel_wrapper_235, "IDIP") \
    X(236, kernel_list_tags_find_checked, "IIIP") \
    X(237, kernel_wrapper_237, "IIPIPP") \
    X(238, kernel_wrapper_238, "") \
    X(239, kernel_wrapper_239, "IIPP") \
    X(240, kernel_wrapper_240, "IPPPPP") \
    X(241, kernel_wrapper_241, "IPPDPPPP") \
    X(242, kernel_wrapper_242, "IPPDPPP") \
    X(243, kernel_wrapper_243, "IDDIDIPPPP") \
    X(244, kernel_wrapper_244, "IIPIPP") \
    X(245, kernel_wrapper_245, "IIPIPPPPPP") \
    X(246, kernel_wrapper_246, "IIP") \
    X(247, kernel_wrapper_247, "IIIP") \
    X(248, kernel_wrapper_248, "IIPP") \
    X(249, kernel_wrapper_249, "I")

// clang-format on

namespace kernel_wrapper_detail {

// An argument shape as a template argument: the letters of one table row.
template <std::size_t N>
struct shape {
    char letters[N] = {};
    constexpr shape(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) letters[i] = text[i];
    }
    constexpr std::size_t size() const { return N - 1; }
};

// The parameters of a kernel entry.
template <typename Entry>
struct entry_parameters;
template <typename Entry>
struct entry_parameters<const Entry> : entry_parameters<Entry> {};
template <typename... Parameters>
struct entry_parameters<void (*)(Parameters...)> {
    using types = std::tuple<Parameters...>;
    static constexpr std::size_t count = sizeof...(Parameters);
};

// True when the entry's parameter is the address of a Value.
template <typename Parameter, typename Value>
constexpr bool takes_address_of() {
    if constexpr (std::is_pointer_v<Parameter>)
        return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Parameter>>, Value>;
    return false;
}

// The wrapper's parameter for one letter, given the entry's parameter at the same place.
template <char Letter, typename Parameter>
struct wrapper_parameter {
    static_assert(Letter == 'P', "a shape letter is I, D or P");
    static_assert(std::is_pointer_v<Parameter>, "a P argument is a pointer of the entry's");
    using type = Parameter;
};
template <typename Parameter>
struct wrapper_parameter<'I', Parameter> {
    static_assert(takes_address_of<Parameter, std::int32_t>(),
                  "an I argument is a 32-bit integer that the entry takes by address");
    using type = std::int32_t;
};
template <typename Parameter>
struct wrapper_parameter<'D', Parameter> {
    static_assert(takes_address_of<Parameter, double>(),
                  "a D argument is a double that the entry takes by address");
    using type = double;
};

// What the entry receives for one argument: the address of the wrapper's own copy of a scalar,
// a pointer as it came.
template <char Letter, typename Value>
constexpr auto entry_argument(Value& value) {
    if constexpr (Letter == 'P')
        return value;
    else
        return &value;
}

// The wrapper of an entry with a shape, ended by finish.
template <auto Entry, shape Letters, auto Finish,
          typename Indices = std::make_index_sequence<Letters.size()>>
struct checked;
template <auto Entry, shape Letters, auto Finish, std::size_t... I>
struct checked<Entry, Letters, Finish, std::index_sequence<I...>> {
    using parameters = entry_parameters<decltype(Entry)>;
    static_assert(parameters::count == sizeof...(I) + 1,
                  "the entry takes one argument per letter and then the error word");
    static_assert(
        std::is_same_v<std::tuple_element_t<parameters::count - 1, typename parameters::types>,
                       std::int32_t*>,
        "the entry's last argument is the error word");

    static std::int32_t call(
        typename wrapper_parameter<
            Letters.letters[I],
            std::tuple_element_t<I, typename parameters::types>>::type... arguments) {
        std::int32_t error = 0;
        Entry(entry_argument<Letters.letters[I]>(arguments)..., &error);
        return Finish(error);
    }
};

// How the wrapper of a position ends its call.
template <std::int32_t Position>
inline constexpr auto finish_of = kernel_checked_finish;
template <>
inline constexpr auto finish_of<180> = kernel_context_query_finish;

}  // namespace kernel_wrapper_detail

// One row of the table by position: the kernel entry and the shape.
template <std::int32_t Position>
struct kernel_wrapper_row;
#define KERNEL_WRAPPER_ROW(position, name, letters)                    \
    template <>                                                        \
    struct kernel_wrapper_row<1##position - 1000> {                    \
        static constexpr auto entry = kernel_entry_##position;         \
        static constexpr kernel_wrapper_detail::shape shape = letters; \
    };
KERNEL_WRAPPER_TABLE(KERNEL_WRAPPER_ROW)
#undef KERNEL_WRAPPER_ROW

// The wrapper of a position over an entry of the same parameters: the kernel's own entry, or in
// the tests a stand-in entry.
template <std::int32_t Position, auto Entry = kernel_wrapper_row<Position>::entry>
using kernel_wrapper_of =
    kernel_wrapper_detail::checked<Entry, kernel_wrapper_row<Position>::shape,
                                   kernel_wrapper_detail::finish_of<Position>>;

// The 249 wrappers under their names.
#define KERNEL_WRAPPER_NAME(position, name, letters) \
    inline constexpr auto& name = kernel_wrapper_of<1##position - 1000>::call;
KERNEL_WRAPPER_TABLE(KERNEL_WRAPPER_NAME)
#undef KERNEL_WRAPPER_NAME
