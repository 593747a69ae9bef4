// The model entity classes and their subtypes: the one home of these numbers. An entity's class is
// the 16-bit type word of its record (1 to 213); display streams, picking, curve evaluation,
// checks and conversion all dispatch on it. Every room names a class by the constant here; a
// routine that says which classes it treats differently keeps its own name for the role and binds
// it to the class here (`constexpr model_class SKIPPED = CLASS_VIEW;`).
//
// model_class is a one-field type so that an inner routine taking a model class cannot be given a
// neutral class (export's neutral store) or a kernel kind (services/kernel/kernel.h) by mistake.
// Entry points whose argument lists are fixed words keep their 32-bit words and pass `.value`.
#pragma once

#include <cstdint>

struct model_class {
    std::int32_t value;  // the stored type word
    friend constexpr bool operator==(model_class, model_class) = default;
};

// ---- Curves and points -------------------------------------------------------------------------
inline constexpr model_class CLASS_POINT{2};
inline constexpr model_class CLASS_LINE{3};
inline constexpr model_class CLASS_ARC{5};        // a circular arc or circle in its frame
inline constexpr model_class CLASS_CONIC{6};
inline constexpr model_class CLASS_SEGMENTS{7};   // a polyline of straight segments
inline constexpr model_class CLASS_PIECEWISE{8};  // a piecewise curve of cubic pieces
inline constexpr model_class CLASS_SPLINE{9};     // a rational B-spline

// ---- Definitions, settings and annotation ------------------------------------------------------
inline constexpr model_class CLASS_PLACED_DEFINITION{10};
inline constexpr model_class CLASS_MODEL_RECORD{11};  // the model's name record; holds its settings rows
inline constexpr model_class CLASS_NAME_SET{12};
inline constexpr model_class CLASS_NOTE{25};       // an annotation block of texts and symbols
inline constexpr model_class CLASS_DIMENSION{26};  // an annotation block of dimension lines and texts
inline constexpr model_class CLASS_TEXT_TABLE{27};
inline constexpr model_class CLASS_NAMED_POINTS{28};  // also the colour table of the display services
inline constexpr model_class CLASS_VALUE_PAIR{29};    // two points of which one is a value
inline constexpr model_class CLASS_SYMBOL_LIBRARY{41};  // a stroke symbol, named by its name
inline constexpr model_class CLASS_GROUPED{42};       // an entity grouped under an annotation holder
inline constexpr model_class CLASS_COORDINATE_SYSTEM{45};  // also the drawing's marker and property holder
inline constexpr model_class CLASS_SCREEN_BOX{46};    // a screen-sized box at an anchor point
inline constexpr model_class CLASS_LISTING{48};       // an entity listing others in rows
inline constexpr model_class CLASS_MOTION_RUN{51};    // re-runs its motion statements; definition slot 4
inline constexpr model_class CLASS_VIEW_MARKER{52};   // definition slots 1 to 3 by subtype; view markers
inline constexpr model_class CLASS_SETTINGS{53};  // the model's settings entity, by subtype
inline constexpr model_class CLASS_FRAME{55};
inline constexpr model_class CLASS_VIEW{60};
inline constexpr model_class CLASS_FIXED_TEXT{61};
inline constexpr model_class CLASS_PLACED_MODEL{62};  // also the owner of a view's member list
inline constexpr model_class CLASS_INSTANCE{63};      // an instance or named reference of a definition
inline constexpr model_class CLASS_MEMBER_GROUP{64};  // a collection of member entities
inline constexpr model_class CLASS_PLACEMENT_RECORD{68};
inline constexpr model_class CLASS_DEFINITION_USE{69};
inline constexpr model_class CLASS_COMPOUND{70};      // a body, face or edge of the kernel (subtypes below)
inline constexpr model_class CLASS_NESTED{71};        // a nested entity (a block of entities)
inline constexpr model_class CLASS_ELEMENT_FOLLOWER{72};  // an element that follows another one
inline constexpr model_class CLASS_LEVEL_EXEMPT{73};
inline constexpr model_class CLASS_KERNEL_UPDATE{81};
inline constexpr model_class CLASS_FEATURE_RERUN{82};
inline constexpr model_class CLASS_VISIBLE_RECORD{107};
inline constexpr model_class CLASS_MOTION_ENTITY{100};  // a motion entity; subtype 1 refers to another
inline constexpr model_class CLASS_MOTION_STATUS{108};  // the status display follows the motion frame
inline constexpr model_class CLASS_MOTION_LIST{109};
inline constexpr model_class CLASS_FEATURE_RECORD{131};  // a record the feature services draw
inline constexpr model_class CLASS_ENTITY_LIST{134};  // a list of member entities
inline constexpr model_class CLASS_SPLIT_TARGET{135};
inline constexpr model_class CLASS_FACET_BLOCK{138};
inline constexpr model_class CLASS_FACET_SET{139};
// Two classes kept in the generic entity class: a loaded one gets the class its subtype calls for.
inline constexpr model_class CLASS_GENERIC_KIND_A{180};
inline constexpr model_class CLASS_GENERIC_KIND_B{181};
inline constexpr model_class CLASS_SILHOUETTE_PAIR{196};  // two points, drawn as silhouettes
inline constexpr model_class CLASS_CORNER_OUTLINE{197};   // a four-cornered outline
inline constexpr model_class CLASS_MEMBER_CURVE{200};     // a curve carrying a member record
inline constexpr model_class CLASS_PARAMETRIC_CURVE{202};
inline constexpr model_class CLASS_VIEW_LINK{203};  // a view's link to an entity it shows
inline constexpr model_class CLASS_NAMED_GROUP{204};
inline constexpr model_class CLASS_NAMED_REFERENCE{206};  // a named plane or frame
inline constexpr model_class CLASS_RULE_OBJECT{207};      // the text of a rule of the rule language
inline constexpr model_class CLASS_VARIANT_RECORD{208};
inline constexpr model_class CLASS_ACTION_LIST{212};      // rules, each with the action it selects
inline constexpr model_class CLASS_TEXT_ENTITY{213};      // a named text in a buffer of its own
inline constexpr model_class CLASS_TABLE{144};            // a table of typed rows
// An entity whose reference rows name the owners a restored object was placed under.
inline constexpr model_class CLASS_OWNER_ROWS{199};
inline constexpr model_class CLASS_LAST{213};             // the highest class the system defines
// Two records of the feature layer that a change notice gives an entity node instead of marking.
inline constexpr model_class CLASS_NODE_RECORD_A{198};
inline constexpr model_class CLASS_NODE_RECORD_B{201};
// A group of member entities; an owner records none of its kind as a member.
inline constexpr model_class CLASS_GROUP{15};
// The layout of a drawing area: its frame and box (a model keeps at most two).
inline constexpr model_class CLASS_LAYOUT{54};
// A list of motion statements, re-evaluated for the element pairs its changes name.
inline constexpr model_class CLASS_MOTION_STATEMENTS{111};
// Classes the entity database's change processing brings up to date by class: a property record
// of its container, the second feature rerun record, the two ranges of grouped entities, a motion
// element record and a record of the entity data access.
inline constexpr model_class CLASS_PROPERTY_RECORD{14};
inline constexpr model_class CLASS_FEATURE_RERUN_B{83};
inline constexpr model_class CLASS_GROUPED_FIRST{85};
inline constexpr model_class CLASS_GROUPED_LAST{90};
inline constexpr model_class CLASS_GROUPED_B_FIRST{97};
inline constexpr model_class CLASS_GROUPED_B_LAST{99};
inline constexpr model_class CLASS_MOTION_ELEMENT{118};
// A motion element entity of this subtype is a stored profile.
inline constexpr std::int32_t MOTION_ELEMENT_STORED_PROFILE = 5;
// Placed items (CLASS_MOTION_STATEMENTS) whose refresh is not the closing of their corners: those
// whose element references are checked, those whose rows are kept on their curves, and two kept
// as they are.
inline constexpr std::int32_t PLACED_ITEM_REFERENCES = 2;
inline constexpr std::int32_t PLACED_ITEM_ROWS = 4;
inline constexpr std::int32_t PLACED_ITEM_KEPT_A = 5;
inline constexpr std::int32_t PLACED_ITEM_KEPT_B = 6;
// A link of a motion statement list's row to the entity it names, with its own row of values.
inline constexpr model_class CLASS_MOTION_LINK{114};
// An entity whose rows use placed items: when a placed item's list is refreshed, every row of it
// that names the item is marked (motion entities, class 100, mark only their first such row).
inline constexpr model_class CLASS_MOTION_ITEM_USER{115};
inline constexpr model_class CLASS_ACCESS_RECORD{191};
// Placed definitions shown by their box (or, subtype 1, their insertion point), whatever the
// class table says of them.
inline constexpr model_class CLASS_PLACED_BOX_FIRST{151};
inline constexpr model_class CLASS_PLACED_BOX_LAST{162};
// Classes whose entity stands for an item of the modelling kernel by its first data word, as a
// body (class 70) does; a label anchored to one sits on the item's first face.
inline constexpr model_class CLASS_KERNEL_ITEM_FIRST{16};
inline constexpr model_class CLASS_KERNEL_ITEM_LAST{24};
// Surfaces as picking's surface records name them: swept about an axis, of revolution (the profile
// turned about the axis) and extruded; and the profile of a straight piece (two points), which is
// no stored class.
inline constexpr model_class CLASS_SWEPT_SURFACE{17};
inline constexpr model_class CLASS_REVOLVED_SURFACE{19};
inline constexpr model_class CLASS_EXTRUDED_SURFACE{20};
// A surface picking meshes by the one radius its record keeps.
inline constexpr model_class CLASS_RADIUS_SURFACE{18};
// Surfaces picked through their meshes by their boundary curves: between two curves (two forms),
// a rolling surface of a radius and a sweep, a patch of four curves each contributing a part of its
// parameter span, a control-net surface, a surface taking the form of the one it derives from, and
// a patch of four boundary curves.
inline constexpr model_class CLASS_RULED_SURFACE{16};
inline constexpr model_class CLASS_TWO_CURVE_SURFACE{21};
inline constexpr model_class CLASS_ROLLING_SURFACE{23};
inline constexpr model_class CLASS_SPANNED_PATCH{24};
inline constexpr model_class CLASS_CONTROL_NET_SURFACE{43};
inline constexpr model_class CLASS_DERIVED_SURFACE{65};
inline constexpr model_class CLASS_BOUNDED_PATCH{66};
inline constexpr model_class CLASS_STRAIGHT_PROFILE{1799};
// Classes that picking draws by a handler of their own: a text of stroke glyphs, table entries, a
// group whose members are drawn one by one, the shape symbols, a planar profile, a pair of
// reference segments and a construction class that draws nothing; and the classes that the
// solid-modelling kernel's services draw.
inline constexpr model_class CLASS_GLYPH_TEXT{13};
inline constexpr model_class CLASS_TABLE_ENTRIES{35};
inline constexpr model_class CLASS_DRAWN_GROUP{44};
inline constexpr model_class CLASS_SHAPE_SYMBOL{86};
inline constexpr model_class CLASS_PROFILE{140};
inline constexpr model_class CLASS_REFERENCE_SEGMENTS{141};
inline constexpr model_class CLASS_CONSTRUCTION_MARK{142};
inline constexpr model_class CLASS_KERNEL_DRAWN_A{31};
inline constexpr model_class CLASS_KERNEL_DRAWN_B{32};
inline constexpr model_class CLASS_KERNEL_DRAWN_C{33};
inline constexpr model_class CLASS_KERNEL_DRAWN_D{36};
inline constexpr model_class CLASS_KERNEL_DRAWN_E{77};
inline constexpr model_class CLASS_KERNEL_DRAWN_F{79};
inline constexpr model_class CLASS_KERNEL_DRAWN_G{80};

// ---- Subtypes of the compound entity (class 70) ----------------------------------------------
inline constexpr std::int32_t COMPOUND_GROUP = 0;           // a body
inline constexpr std::int32_t COMPOUND_GROUP_DECLARED = 1;
inline constexpr std::int32_t COMPOUND_CLASS_MEMBER = 2;    // a face: a kernel object of a coded class
inline constexpr std::int32_t COMPOUND_KIND_MEMBER = 3;     // an edge: a kernel object of a kind
inline constexpr std::int32_t COMPOUND_LINK = 4;

// ---- Subtypes of the placed definition (class 10) ---------------------------------------------
inline constexpr std::int32_t PLACED_DEFINITION_AT_POINT = 1;  // shown by its insertion point

// ---- Subtype of a line, arc or spline (classes 3, 5 and 9) drawn for construction only: no model
// node takes it as a curve of its own.
inline constexpr std::int32_t CURVE_CONSTRUCTION = 101;

// ---- Subtypes of the conic (class 6) -----------------------------------------------------------
inline constexpr std::int32_t CONIC_ELLIPSE = 2;
inline constexpr std::int32_t CONIC_PARABOLA = 3;
inline constexpr std::int32_t CONIC_HYPERBOLA = 4;
inline constexpr std::int32_t CONIC_ELLIPSE_MIXED = 20;  // an ellipse kept apart by its subtype

// ---- Subtype of the note (class 25) whose node keeps it: a change notice gives it its entity
// node.
inline constexpr std::int32_t NOTE_NODE_HELD = 6;
// The subtype of an entity that follows another's display and not its changes of display kind (a
// note of this subtype changed in every respect brings in its flagged-text referrers).
inline constexpr std::int32_t SUBTYPE_DISPLAY_FOLLOWER = 37;
// Notes (CLASS_NOTE) of this subtype are framed: they carry a frame handle.
inline constexpr std::int32_t NOTE_SUBTYPE_FRAMED = 6;
// Notes (CLASS_NOTE) of this subtype are symbol annotations: a stroke symbol laid between their
// two points.
inline constexpr std::int32_t NOTE_SUBTYPE_SYMBOL = 10;
// Reference segments (CLASS_REFERENCE_SEGMENTS) of this subtype are picked by the midpoint of the
// segment of their first present reference alone.
inline constexpr std::int32_t REFERENCE_SEGMENTS_MIDPOINT = 2;

// ---- Subtypes of the motion classes: the frame entity of the interpreter (class 51), a motion
// entity (class 100) that stands for another one and carries the program of neither, and one that
// carries nothing to refer to.
inline constexpr std::int32_t MOTION_RUN_FRAME = 1;
// The run entity (class 51) that shows the interpreter's motion entity and re-runs it when picked.
inline constexpr std::int32_t MOTION_RUN_PROGRAM = 0;
inline constexpr std::int32_t MOTION_ENTITY_REFERRING = 1;
inline constexpr std::int32_t MOTION_ENTITY_PLAIN = 2;

// ---- Subtypes of the dimension (class 26) -----------------------------------------------------
inline constexpr std::int32_t DIMENSION_HORIZONTAL = 1;
inline constexpr std::int32_t DIMENSION_VERTICAL = 2;
inline constexpr std::int32_t DIMENSION_ALIGNED = 3;  // measured along the line of its points
inline constexpr std::int32_t DIMENSION_ANGULAR = 6;
inline constexpr std::int32_t DIMENSION_ANGULAR_LINKED = 7;  // an angle between two linked notes
inline constexpr std::int32_t DIMENSION_RADIUS = 9;
inline constexpr std::int32_t DIMENSION_DIAMETER = 10;
inline constexpr std::int32_t DIMENSION_SPLIT = 18;  // a dimension split from another

// ---- Subtypes of the coordinate system (class 45) ---------------------------------------------
inline constexpr std::int32_t COORDINATE_SYSTEM_ACTIVE = 1;  // the model's active system

// ---- Subtypes of the listing (class 48) -------------------------------------------------------
inline constexpr std::int32_t LISTING_CURRENT = 1;  // the listing of the current table

// ---- Subtypes of the settings entity (class 53) -----------------------------------------------
// The general settings: the model's unit code, and in older models the general defaults rows.
inline constexpr std::int32_t SETTINGS_GENERAL = 20;
// Settings rows named by their stored layout under the by-type key.
inline constexpr std::int32_t SETTINGS_REPEATED_GROUPS = 21;  // 5 + 25k words: k groups of 25
inline constexpr std::int32_t SETTINGS_THREE_GROUPS = 22;     // three ordered groups of 17 words
inline constexpr std::int32_t SETTINGS_EXTENT = 25;           // the model's extent
inline constexpr std::int32_t SETTINGS_FLAGGED_PAIRS = 33;  // flag words, then a pair per flag set
inline constexpr std::int32_t SETTINGS_RAW_BLOCK = 34;      // 200 or 220 words, 20 of them raw
inline constexpr std::int32_t SETTINGS_DEFAULT_SET = 38;  // the default set of the second container

// ---- Subtypes of the note (class 25) ----------------------------------------------------------
inline constexpr std::int32_t NOTE_PLAIN = 1;  // plain texts: no box while none has a visible character
inline constexpr std::int32_t NOTE_NAMED = 6;        // a named note, owned by its view: no attachments
inline constexpr std::int32_t NOTE_POINT = 9;
inline constexpr std::int32_t NOTE_TEXT = 10;        // a text with its parameters item
inline constexpr std::int32_t NOTE_FIXED_FRAME = 15;  // its frame takes fixed values, not its own
inline constexpr std::int32_t NOTE_ATTACHMENT = 37;  // an attachment record
// Shapes of older notes that the repair pass brings up to date: not yet classified, classified by
// the second key set, with style and member lists, and with lists and a text; a note of members.
inline constexpr std::int32_t NOTE_UNCLASSIFIED = 0;
inline constexpr std::int32_t NOTE_KEYED = 2;
inline constexpr std::int32_t NOTE_LISTED = 3;
inline constexpr std::int32_t NOTE_LISTED_TEXT = 4;
inline constexpr std::int32_t NOTE_OF_MEMBERS = 13;

// ---- Subtypes of the named reference (class 206) ----------------------------------------------
inline constexpr std::int32_t NAMED_REFERENCE_PLANE = 0;  // a plane made from three values
inline constexpr std::int32_t NAMED_REFERENCE_FRAME = 1;  // a point and three axes

// ---- The display's named lists (class 61) and the kind word of a list's members ----------------
inline constexpr std::int32_t FIXED_TEXT_NAMED_LIST = 1;  // a named list of the display settings
inline constexpr std::int32_t MEMBER_KIND_PRIMARY = 2;    // the member a sheet takes first
// The other kinds of a sheet's members: special members (3, and 6 and 7, the views built from cuts
// and sections) and further members (4 and 5).
inline constexpr std::int32_t MEMBER_KIND_SPECIAL = 3;
inline constexpr std::int32_t MEMBER_KIND_FURTHER = 4;
inline constexpr std::int32_t MEMBER_KIND_FURTHER_B = 5;
inline constexpr std::int32_t MEMBER_KIND_CUT = 6;
inline constexpr std::int32_t MEMBER_KIND_SECTION = 7;
// A view that refers to a sheet by its name (the text before an at sign).
inline constexpr std::int32_t MEMBER_KIND_SHEET_NAMED = 1;

// ---- Subtype of the layout (class 54) -----------------------------------------------------------
inline constexpr std::int32_t LAYOUT_STORED = 1;  // a layout frame stored with the model
