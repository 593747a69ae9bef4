// Names of the parameters that the exporter and the converters look up in the parameter tree
// (params.h), and of the operations that the tree's items call. The tree itself is data: its
// text source is data/params.txt, compiled into the defaults file at build time; every name here
// must be there with the kind given, and every name the data file gives an operation must be in
// one of the operation-name tables (the run loop's or the converters').
#pragma once

// ---- Inputs and outputs ------------------------------------------------------------------------
constexpr const char* PARAM_INPUT_NAME = "input_name";      // 1: file pattern of the inputs
constexpr const char* PARAM_INPUT_SELECT = "input_select";  // 6: collected files, all chosen
constexpr const char* PARAM_OUTPUT_NAMES =
    "output_names";                                   // 10: rows = chosen files, values = titles
constexpr const char* PARAM_ROW_VALUE = "row_value";  // 1: the row table's value item
constexpr const char* PARAM_TITLE_LENGTH = "title_length";  // 3: longest output file title
constexpr const char* PARAM_PRINT_PREFIX = "print_prefix";  // 1: printed before each input

// ---- Run, log and settings ---------------------------------------------------------------------
constexpr const char* PARAM_RUN_MODE = "run_mode";            // 5: convert, command file
constexpr const char* PARAM_LOG_FILE = "log_file";            // 1: the log file's name
constexpr const char* PARAM_OUTPUT_MASK = "output_mask";      // 6: kinds shown on the console
constexpr const char* PARAM_LOG_MASK = "log_mask";            // 6: kinds written to the log
constexpr const char* PARAM_SETTINGS_FILE = "settings_file";  // 1: file of the settings actions

// ---- Filter
// --------------------------------------------------------------------------------------
constexpr const char* PARAM_LAYERS = "layers";              // 1: range list of layers
constexpr const char* PARAM_LAYERS_EDIT = "layers_edit";    // 1: range list added or removed
constexpr const char* PARAM_TYPES_CURVES = "types_curves";  // 6: type selections
constexpr const char* PARAM_TYPES_SURFACES = "types_surfaces";
constexpr const char* PARAM_TYPES_ANNOTATION = "types_annotation";
constexpr const char* PARAM_TYPES_OTHER = "types_other";
constexpr const char* PARAM_CATEGORIES = "categories";    // 6: "groups", "names" keys
constexpr const char* PARAM_GROUP_NAMES = "group_names";  // 1: groups wanted
constexpr const char* PARAM_NAME_SELECT = "name_select";  // 1: names wanted

// ---- Conversion options
// --------------------------------------------------------------------------
constexpr const char* PARAM_GROUP_LINK = "group_link";      // 3: link group members (0 or 1)
constexpr const char* PARAM_OPTION_D = "convert_option_d";  // 3
constexpr const char* PARAM_OPTION_I = "convert_option_i";  // 3
constexpr const char* PARAM_SOLID_OUTPUT = "solid_output";  // 5: none, facets, surfaces, edges
constexpr const char* PARAM_SURFACE_MODE = "surface_mode";  // 3
constexpr const char* PARAM_FACET_MODE = "facet_mode";      // 3: 0, 1, 2
constexpr const char* PARAM_SURFACE_FAMILY[6] = {           // 3: p1 .. p6
    "surface_family_1", "surface_family_2", "surface_family_3",
    "surface_family_4", "surface_family_5", "surface_family_6"};
constexpr const char* PARAM_TOLERANCE = "tolerance";                  // 4
constexpr const char* PARAM_CURVE_TOLERANCE = "curve_tolerance";      // 4
constexpr const char* PARAM_SURFACE_TOLERANCE = "surface_tolerance";  // 4
constexpr const char* PARAM_SIMPLE_TOLERANCE = "simple_tolerance";    // 4
constexpr const char* PARAM_SPLINE_DENSITY = "spline_density";        // 3
constexpr const char* PARAM_SURFACE_DENSITY_U = "surface_density_u";  // 3
constexpr const char* PARAM_SURFACE_DENSITY_V = "surface_density_v";  // 3
constexpr const char* PARAM_INPUT_KIND = "input_kind";                // 5
constexpr const char* PARAM_SWITCHES[4] = {                           // 5: no, yes
    "switch_hidden", "switch_blanked", "switch_points", "switch_solids"};
constexpr const char* PARAM_NAME_LIST = "name_list";            // 6: fixed words, then "other"
constexpr const char* PARAM_NAME_WORDS = "name_words";          // 1: the other names wanted
constexpr const char* PARAM_VISIBILITY = "visibility";          // 1: placed models left out
constexpr const char* PARAM_SOLID_SETTINGS = "solid_settings";  // 1: solid output settings file
constexpr const char* PARAM_TEXT_FONT = "text_font";            // 1
constexpr const char* PARAM_TEXT_STYLE = "text_style";          // 1
constexpr const char* PARAM_LAYER_PREFIX = "layer_prefix";      // 1
constexpr const char* PARAM_MODEL_SEARCH = "model_search";      // 3: search models (0 or 1)
constexpr const char* PARAM_MODEL_SEARCH_TEXT = "model_search_text";  // 1: where to search

// Every name above with its kind: the data generator refuses a tree that lacks one or gives it
// another kind, so that a lookup by these names always finds what its caller reads.
struct param_name_kind {
    const char* name;
    int kind;
};
constexpr param_name_kind PARAM_NAMES_REQUIRED[] = {
    {PARAM_INPUT_NAME, 1},       {PARAM_INPUT_SELECT, 6},      {PARAM_OUTPUT_NAMES, 10},
    {PARAM_ROW_VALUE, 1},        {PARAM_TITLE_LENGTH, 3},      {PARAM_PRINT_PREFIX, 1},
    {PARAM_RUN_MODE, 5},         {PARAM_LOG_FILE, 1},          {PARAM_OUTPUT_MASK, 6},
    {PARAM_LOG_MASK, 6},         {PARAM_SETTINGS_FILE, 1},     {PARAM_LAYERS, 1},
    {PARAM_LAYERS_EDIT, 1},      {PARAM_TYPES_CURVES, 6},      {PARAM_TYPES_SURFACES, 6},
    {PARAM_TYPES_ANNOTATION, 6}, {PARAM_TYPES_OTHER, 6},       {PARAM_CATEGORIES, 6},
    {PARAM_GROUP_NAMES, 1},      {PARAM_NAME_SELECT, 1},       {PARAM_GROUP_LINK, 3},
    {PARAM_OPTION_D, 3},         {PARAM_OPTION_I, 3},          {PARAM_SOLID_OUTPUT, 5},
    {PARAM_SURFACE_MODE, 3},     {PARAM_FACET_MODE, 3},        {"surface_family_1", 3},
    {"surface_family_2", 3},     {"surface_family_3", 3},      {"surface_family_4", 3},
    {"surface_family_5", 3},     {"surface_family_6", 3},      {PARAM_TOLERANCE, 4},
    {PARAM_CURVE_TOLERANCE, 4},  {PARAM_SURFACE_TOLERANCE, 4}, {PARAM_SIMPLE_TOLERANCE, 4},
    {PARAM_SPLINE_DENSITY, 3},   {PARAM_SURFACE_DENSITY_U, 3}, {PARAM_SURFACE_DENSITY_V, 3},
    {PARAM_INPUT_KIND, 5},       {"switch_hidden", 5},         {"switch_blanked", 5},
    {"switch_points", 5},        {"switch_solids", 5},         {PARAM_NAME_LIST, 6},
    {PARAM_NAME_WORDS, 1},       {PARAM_VISIBILITY, 1},        {PARAM_SOLID_SETTINGS, 1},
    {PARAM_TEXT_FONT, 1},        {PARAM_TEXT_STYLE, 1},        {PARAM_LAYER_PREFIX, 1},
    {PARAM_MODEL_SEARCH, 3},     {PARAM_MODEL_SEARCH_TEXT, 1},
};
