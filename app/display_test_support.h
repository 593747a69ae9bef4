// The display callbacks of a test process: the pass keeps one installation for the whole process,
// so every fixture that draws asks for them here and they are installed once.
#pragma once

#include "graphics/display/primitive.h"

namespace app_testing {

inline void primitive_callbacks_once() {
    static const bool installed = [] {
        primitive_callbacks_install();
        return true;
    }();
    (void)installed;
}

}  // namespace app_testing
