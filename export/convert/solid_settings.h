// The solid output settings: the numbers that steer the faceting of solid bodies and the face fit
// check, each with its default, read again for every input from the settings file that the
// solid-settings parameter names. A value the file gives outside its accepted range is reported
// (message 37202 with the value, keyword, file, bounds and default) and the default stays.
#pragma once

#include <cstdint>

struct solid_settings {
    // The face fit check: tolerance floors, and the spare limit nothing reads.
    double face_tolerance_floor = 0.1;
    double face_spare_limit = 1.0;
    double face_tolerance_b_floor = 0.0001;
    // The faceting options handed to the kernel: 29 (angle), 30 (shortest side, -), 24 (chord
    // tolerance, longest side, angle); 25 present when the switch is 1; 26 with the value when it
    // is above 0, and the strip check on while it is not negative.
    double facet_opt29_v1 = 0.0003;
    double facet_opt29_v2 = 0.0;
    double facet_opt30_v1 = 0.0;
    double facet_opt30_v2 = 0.3;
    double facet_opt24_v1 = 0.0;
    double facet_opt24_v3 = 0.3;
    double facet_opt24_v2 = 0.0;
    std::int32_t facet_opt25_switch = 0;
    std::int32_t facet_opt26_value = 0;
    // The fit schedules: linear steps, logarithmic ratio, rounds.
    std::int32_t face_linear_steps = 5;
    double face_log_factor = 5.0;
    std::int32_t face_rounds = 5;
    // The largest first tolerance by surface kind.
    double face_cap_4001 = 0.001;
    double face_cap_4002 = 0.1;
    double face_cap_4003 = 0.1;
    double face_cap_4004 = 0.1;
    double face_cap_other = 0.1;
    double face_cap_4005 = 0.1;
    double face_cap_4007 = 0.1;
    double face_cap_4006 = 0.1;
};

// The settings now in force.
const solid_settings& solid_settings_current();
// Gives every setting its default, then reads the file the solid-settings parameter names (when
// there is one and it opens): keyword and value pairs separated by blanks; a word that is no
// keyword is skipped. Keywords are the field names above, compared byte for byte.
void solid_settings_read();
// The same from a named file (null or empty: the defaults alone).
void solid_settings_read_file(const char* file_name);
