// Entries whose capability comes with later parts of the kernel (modelling operations,
// faceting, intersections, attributes, stored bodies): each answers KERNEL_NOT_AVAILABLE and
// leaves its outputs alone, so that every numbered entry can be called from now on.
#include "services/kernel/kernel.h"

// The body is the single store through error, so error must point to a writable word, while null
// in the other places does no harm as long as the entry stays a stub. The parameters have no names
// because the body uses none of them, which also avoids unused-parameter warnings. Unlike
// kernel_sweep_grid, which runs inside kernel_call and starts with change_report_begin, nothing
// here touches the change report or any body.
void kernel_entry_001(const std::int32_t*, const double*, const std::int32_t*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// A void* parameter takes a pointer to any non-const object, so the compiler does not notice two
// of them passed in the wrong order; only the position tells them apart. A caller has to test
// error before reading what these pointers lead to: a variable that was uninitialised before the
// call is still uninitialised after it.
void kernel_entry_004(const std::int32_t*, void*, void*, const std::int32_t*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_005(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_006(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_007(const std::int32_t*, const std::int32_t*, const double*, const double*,
                      const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_008(const std::int32_t*, const std::int32_t*, void*, void*, const std::int32_t*,
                      void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_009(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_010(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_011(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// With one const input and no void*, error is the only thing this entry can write, so the code
// stored there is all that a caller learns from the call.
void kernel_entry_012(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_013(const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_014(const std::int32_t*, const double*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_015(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The number in the name steps from 015 to 017 here. The entries stand in ascending order but not
// without gaps, so an entry is found by its number and never by counting definitions from the top.
void kernel_entry_017(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_018(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_019(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The parameter list is that of kernel_entry_019 with one more void* before error. As the two
// differ only in length, a call carried over from one to the other fails to compile for its
// argument count, not for any type.
void kernel_entry_020(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The first parameter is a void* and the read-only words come second and third, while most entries
// here begin with a const word. A const pointer does not convert to void*, so an argument list
// that starts with a const input is refused by the compiler.
void kernel_entry_022(void*, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// This agrees with kernel_entry_022 through the first seven parameters and then has three fewer
// void* before error.
void kernel_entry_023(void*, const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_024(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_026(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_028(const std::int32_t*, void*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_030(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_031(void*, void*, const double*, const double*, const double*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_035(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The parameter types are exactly those of kernel_entry_031: two void*, three const double*, one
// void* and error. Calling one in place of the other therefore compiles without a word, and while
// both are stubs the result is the same too, so a mix-up shows only once one of them has a real
// body.
void kernel_entry_036(void*, void*, const double*, const double*, const double*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_039(const std::int32_t*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_040(void*, void*, const double*, const double*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_042(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_045(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_046(void*, void*, const double*, void*, const double*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_047(const double*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_048(void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_052(const std::int32_t*, void*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_053(const std::int32_t*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_054(const std::int32_t*, void*, const std::int32_t*, const std::int32_t*, void*,
                      const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// Same parameter types in the same order as kernel_entry_054, so the number in the name is the
// only thing that separates the two at a call.
void kernel_entry_055(const std::int32_t*, void*, const std::int32_t*, const std::int32_t*, void*,
                      const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_056(const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_057(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_058(const std::int32_t*, void*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_062(const std::int32_t*, const double*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_064(void*, void*, const double*, const std::int32_t*, const double*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_065(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*,
                      const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_066(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_067(const std::int32_t*, void*, void*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_068(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_070(const std::int32_t*, void*, void*, const double*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_071(const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_072(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, void*, void*, const std::int32_t*, const std::int32_t*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_073(const std::int32_t*, void*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_074(const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_075(void*, const double*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_077(const std::int32_t*, const std::int32_t*, const double*, const std::int32_t*,
                      const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_078(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_079(void*, void*, const double*, const double*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_082(const std::int32_t*, const std::int32_t*, const std::int32_t*, const double*,
                      const double*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// This entry and the two after it, 084 and 085, share one signature: two const words in, and error
// as the only place to write. The compiler cannot tell a call to one from a call to another.
void kernel_entry_083(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_084(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_085(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_087(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_090(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_091(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_092(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_098(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_099(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_100(const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_103(const std::int32_t*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_110(const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_115(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_117(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_118(const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_119(const std::int32_t*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_120(const std::int32_t*, void*, const std::int32_t*, void*, void*, void*, void*,
                      void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_121(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_122(const std::int32_t*, void*, const std::int32_t*, const std::int32_t*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_126(const std::int32_t*, const double*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, const double*, const std::int32_t*,
                      void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_128(const std::int32_t*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_132(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_133(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// Read-only and untyped parameters alternate here: seven const words, a void*, one more const
// word, then six void* before error. The ninth argument is thus an input standing among the void*
// places, which is easy to miss when arguments are lined up by eye.
void kernel_entry_134(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, void*, const std::int32_t*, void*, void*, void*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_135(const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_136(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_140(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_142(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_143(const std::int32_t*, void*, const std::int32_t*, void*, const std::int32_t*,
                      void*, void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_148(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_149(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_151(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_152(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_153(const std::int32_t*, const std::int32_t*, void*, const double*, void*, void*,
                      void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_154(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_156(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The eight const parameters match those of kernel_entry_126 one for one, doubles in the second
// and seventh places included. The lists part only after them, with two void* here against four
// there.
void kernel_entry_157(const std::int32_t*, const double*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, const std::int32_t*, const double*, const std::int32_t*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_158(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_159(void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_160(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_161(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_164(const std::int32_t*, const double*, const std::int32_t*, void*, void*, void*,
                      void*, void*, void*, void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_166(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_167(const std::int32_t*, void*, void*, const double*, const std::int32_t*, void*,
                      void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_169(const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_171(const std::int32_t*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_172(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_173(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_174(const std::int32_t*, void*, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_176(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_177(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_178(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_183(const std::int32_t*, const std::int32_t*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_184(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_185(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_187(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_188(const std::int32_t*, void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_189(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_190(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_192(const std::int32_t*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_194(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_198(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_200(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_201(const std::int32_t*, const std::int32_t*, void*, void*, const double*,
                      const std::int32_t*, const std::int32_t*, void*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_202(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_208(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_209(const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_210(const std::int32_t*, const std::int32_t*, const double*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_211(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_212(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*, void*,
                      void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_213(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// With no parameter but error there is nothing a caller could pass wrongly except that pointer.
// The answer depends on no argument and no stored state, so repeated calls, in any order with
// other entries, give the same code.
void kernel_entry_214(std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_215(std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_218(const std::int32_t*, void*, void*, const std::int32_t*, const std::int32_t*,
                      void*, const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_221(const std::int32_t*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_222(const std::int32_t*, void*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_224(const std::int32_t*, void*, void*, const std::int32_t*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_225(const std::int32_t*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_227(const std::int32_t*, const std::int32_t*, const std::int32_t*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_228(const std::int32_t*, const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_229(const std::int32_t*, const double*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_230(const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_231(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// The signature equals that of kernel_entry_231 just above, two const words and two void* before
// error, so here too only the name picks the entry.
void kernel_entry_232(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_233(const std::int32_t*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_237(const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_238(std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_239(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_240(const std::int32_t*, void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_241(const std::int32_t*, void*, void*, const double*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// One void* shorter than kernel_entry_241; the two agree up to and including the const double* in
// the fourth place, and the difference lies in the run of void* after it, three here and four
// there.
void kernel_entry_242(const std::int32_t*, void*, void*, const double*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_243(const std::int32_t*, const double*, const double*, const std::int32_t*,
                      const double*, const std::int32_t*, void*, void*, void*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_244(const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_245(const std::int32_t*, const std::int32_t*, void*, const std::int32_t*, void*,
                      void*, void*, void*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_246(const std::int32_t*, const std::int32_t*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_247(const std::int32_t*, const std::int32_t*, const std::int32_t*, void*,
                      std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
void kernel_entry_248(const std::int32_t*, const std::int32_t*, void*, void*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
// When an entry here gets a real body, that body has to take the place of the stub: a second
// definition with the same name and parameter list elsewhere in the program would clash with this
// one when the program is linked. A changed parameter list has to be changed in the declaration
// that callers compile against as well, or their calls no longer match the definition.
void kernel_entry_249(const std::int32_t*, std::int32_t* error) {
    *error = KERNEL_NOT_AVAILABLE;
}
