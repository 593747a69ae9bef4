// The layout constants of annotation text: every fraction, factor and fixed text that the text
// layout, the glyph output, the command handlers and the export segments use, chosen once here.
// Heights and lengths are fractions of the character height unless said otherwise; the export's
// golden tests are computed with these values.
#pragma once

#include <cstdint>

namespace text_const {

// ---- The built-in font (cell 96 units high, 192 glyphs) ----------------------------------------
constexpr std::int32_t BUILTIN_CELL_HEIGHT = 96;
constexpr std::int32_t BUILTIN_GLYPHS = 192;
constexpr double BUILTIN_DESCENT = 0.0;          // the cell bottom is the baseline of the layout
constexpr double BUILTIN_WIDTH = 0.625;          // nominal character width
constexpr double BUILTIN_SPACING = 0.125;        // base spacing
constexpr double BUILTIN_LINE_SPACING = 0.5;     // base line spacing
constexpr double BUILTIN_SCALE = 1.0 / 96.0;     // drawing units per cell unit, per unit height
constexpr double BUILTIN_TOP_GAP = 39.0 / 96.0;  // cell top above the mid line

// ---- Metrics of a font that is not available ----------------------------------------------------
constexpr double FALLBACK_DESCENT = 0.0;
constexpr double FALLBACK_SCALE = 1.0 / 96.0;

// ---- Line placement
// -------------------------------------------------------------------------------
constexpr double SLANT_BASE_FRACTION = 0.5;       // slant shift of the line origin
constexpr double NOMINAL_ADVANCE_RATIO = 0.75;    // w = characters x height x ratio
constexpr double CENTRING_FRACTION = 0.5;         // alignment mode 2

// ---- Height changes for symbols ----------------------------------------------------------------
constexpr double SYMBOL_CELL_RATIO = 1.0 / 96.0;
constexpr double SYMBOL_LIFT_FRACTION = 0.5;
constexpr double RESTORE_REFERENCE = 1.0;  // a restore by this factor returns to the base height
constexpr double RESTORE_TOLERANCE = 1e-9;

// ---- Rules
// ------------------------------------------------------------------------------------------
constexpr double RULE1_FRACTION = 1.1;   // the first rule runs over the characters
constexpr double RULE2_FRACTION = 0.15;  // the second rule runs under them

// ---- Raised and lowered blocks
// ---------------------------------------------------------------------
constexpr double BLOCK_FACTOR = 0.5;
constexpr double BLOCK_FRACTION = 0.5;
constexpr double BLOCK_RAISE_FACTOR = 0.5;
constexpr double BLOCK_SPACING_FRACTION = 0.5;

// ---- Stacked constructs (commands 13, 14, 16, 23) -----------------------------------------------
constexpr double FRACTION_SIZE = 0.75;      // command 13, the slashed fraction
constexpr double STACK_SIZE = 2.0 / 3.0;    // command 14
constexpr double CONSTRUCT_CENTRING = 0.5;  // a narrower part is centred
constexpr double CONSTRUCT_BAR_FRACTION = 0.5;
constexpr double CONSTRUCT_SECOND_FRACTION = 0.75;  // the second part's drop below the line
constexpr double FRACTION_RAISE = 0.5;         // command 13: first part up by (h + descent) x this
constexpr double FRACTION_ADVANCE = 0.5;       // command 13: along after the slash
constexpr double STACK_LIFT_FRACTION = 0.5;    // command 16
constexpr double EXPORT_FRACTION_RAISE = 0.5;  // the export raises command 13's first part

// Marker texts of the stacked constructs: opening, separator and closing of commands 13, 14, 16
// and 23, four characters each.
constexpr const char* MARKERS[4][3] = {
    {"{F1:", "{F2:", "{F3:"},
    {"{S1:", "{S2:", "{S3:"},
    {"{T1:", "{T2:", "{T3:"},
    {"{B1:", "{B2:", "{B3:"},
};

// ---- Symbols and brackets
// ----------------------------------------------------------------------------
constexpr double SYMBOL_ALONG = 0.1;   // k of commands 9, 12, 15, 24
constexpr double SYMBOL_RADIUS = 0.5;  // circle radius x line pitch
constexpr double SYMBOL_BACK = 0.4;    // g
constexpr double SYMBOL_ACROSS = 0.1;
constexpr double SYMBOL_SIZE = 0.8;  // height scale x line pitch
constexpr double SYMBOL_ADVANCE = 1.0;
constexpr double CIRCLED_DROP = 0.5;
constexpr double CIRCLED_OFFSET = 0.5;
constexpr double CIRCLED_RADIUS = 0.6;
constexpr double BRACKET_SCALE = 2.5;
constexpr double BRACKET_RAISE = -0.75;
constexpr double BRACKET_ADVANCE_FRACTION = 0.2;
constexpr double BRACKET_ADVANCE_CONSTANT = 0.1;
constexpr double BRACKET_SHIFT = 0.3;
constexpr double BIG_SYMBOL_SCALE = 1.5;
constexpr double BIG_SYMBOL_ADVANCE = 1.5;
constexpr double LETTER_SYMBOL_SIZES[7] = {1.0, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8};
constexpr double NAMED_SYMBOL_UNIT = 0.01;
constexpr double NAMED_SYMBOL_EXCESS = 1.0;
constexpr double NAMED_SYMBOL_RAISE = 0.0;
constexpr double NAMED_SYMBOL_DEPTH = 0.0;
constexpr const char* SYMBOL_NAME_FILL = "________";
constexpr double MOVE_REFERENCE_ADVANCE = 1.0;  // command 2 moves by this many heights x width
constexpr double SLANT_UNIT = 3.14159265358979323846 / 180.0;  // slant arguments in degrees

// ---- Frames
// -------------------------------------------------------------------------------------------
constexpr double NO_FRAME_PITCH = 0.0;  // a line pitch of this value draws no frame lines
constexpr double FRAME_ACROSS = 0.5;
constexpr double FRAME_ALONG = 0.25;
constexpr double FRAME_RULE_FRACTION = 0.5;
constexpr double FRAME_RULE_CONSTANT = 0.25;
constexpr double FRAME_ROW_FRACTION = 0.5;
constexpr double FRAME_SHAPE_FRACTION = 0.5;
constexpr double FRAME_CIRCLE_RADIUS = 0.5;         // shapes 4 to 6, 10 and the ring of 11
constexpr double FRAME_SMALL_CIRCLE_RADIUS = 0.25;  // shape 3
constexpr double FRAME_INNER_CIRCLE_RADIUS = 0.25;  // the second ring of shape 11
constexpr double FRAME_ARC_ACROSS = 0.25;           // shapes 5 and 6 move the pen down first
constexpr double FRAME_ARC_SWEEP = 3.14159265358979323846;
// Around a rounded corner, the polygon hook is told these codes when the corner goes out as a
// polygon.
constexpr std::int32_t POLYGON_HOOK_BEFORE = 1;
constexpr std::int32_t POLYGON_HOOK_AFTER = 2;
constexpr double MIN_ARC_TOLERANCE = 0.0005;
constexpr double MIN_CORNER_TOLERANCE = 0.0001;
constexpr const char* FRAME_SHAPE_PREFIX = "<#";
constexpr const char* FRAME_ROW_MARKER = "<+>";

// ---- The annotation hand-off
// ---------------------------------------------------------------------------
constexpr std::int32_t HANDOFF_WORD_BYTES = 4;
constexpr std::int32_t HANDOFF_FIRST_KEY = 1;   // the hand-off table's keys
constexpr std::int32_t HANDOFF_SECOND_KEY = 2;
constexpr std::int32_t HANDOFF_DECIMALS = 4;    // a real value's text: 4 decimals in 32 places
constexpr std::int32_t HANDOFF_TEXT_WIDTH = 32;
constexpr std::int32_t HANDOFF_COUNT_WORD = 3;  // packed block words: the counts of the display
constexpr std::int32_t HANDOFF_VALUE_COUNT_WORD = 4;  // values, and their three words
constexpr std::int32_t HANDOFF_DISPLAY_WORDS = 5;
constexpr std::int32_t HANDOFF_DISPLAY_VALUES = 6;  // packed block doubles: the display values

// ---- Export
// ------------------------------------------------------------------------------------------
constexpr double STEP_FRACTION = 0.5;  // raise of a start per whole height step
constexpr double EXPORT_RAISED_FRACTION = 0.5;
constexpr double EXPORT_SYMBOL_ACROSS = 0.1;
constexpr double EXPORT_BRACKET_RAISE = -0.75;
constexpr double EXPORT_BRACKET_ALONG = 0.1;
constexpr double EXPORT_FRAME_ALONG = 0.25;

// ---- Kerning: index into the kerning offsets by kerning row (16) and class (6)
// -----------------------
constexpr std::int32_t KERN_ROWS = 16;
constexpr std::int32_t KERN_COLUMNS = 6;
constexpr std::int32_t KERN_TABLE[KERN_ROWS][KERN_COLUMNS] = {
    {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 3, 0}, {0, 1, 0, 1, 2, 0}, {0, 2, 1, 0, 1, 0},
    {0, 3, 2, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
};

// ---- Stroke words
// -----------------------------------------------------------------------------------
constexpr std::int32_t STROKE_X_MASK = 0x007F;
constexpr std::int32_t STROKE_Y_MASK = 0x3F80;
constexpr std::int32_t STROKE_FLAG_MASK = 0x4000;
constexpr std::int32_t STROKE_PEN_UP = 0x4000;
constexpr std::int32_t DIRECTORY_WIDTH_MASK = 0xFF;
constexpr std::int32_t DIRECTORY_ROW_SHIFT = 8;
constexpr std::int32_t DIRECTORY_ROW_MASK = 0xF;
constexpr std::int32_t DIRECTORY_CLASS_SHIFT = 12;
constexpr std::int32_t DIRECTORY_CLASS_MASK = 0x7;

}  // namespace text_const
