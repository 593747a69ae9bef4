// The message codes of the system, each named once: the numbers that the catalogue and the
// message-code registry (runtime/msgcode.h) give their texts. Codes are grouped as the rooms that
// raise them first met them, in order of their first number; a block's bounds are named after the
// code they fall on.
#pragma once

#include <cstdint>

// A number of the message catalogue: a code raised, answered as a status or shown as a message.
using message_code = std::int32_t;

// The code whose second line names the module's file.
constexpr message_code MESSAGE_LINES_FILE_CODE = 1;

constexpr message_code GENERIC_ERROR_CODE = 65;  // also every report with code 0

constexpr message_code UNWIND_CODE = 66;  // reserved for report_unwind
constexpr message_code BUILT_IN_LAST = UNWIND_CODE;

// The heap's code for memory that could not be had; a standard container's std::bad_alloc that
// reaches a guarded section is reported with it.
constexpr message_code OUT_OF_MEMORY_CODE = 903;

// ---- Codes (raised without a text table) (runtime/journal)
constexpr message_code JOURNAL_UNKNOWN_MARK = 420001;  // no mark has the number
constexpr message_code JOURNAL_VETOED = 420002;        // a veto check refused the rollback
constexpr message_code JOURNAL_TRANSACTION_REFUSED = 420003;
constexpr message_code JOURNAL_RUN_ENDED = 420004;  // an unwinding ended it, or a replay runs
constexpr message_code JOURNAL_NO_TRANSACTION_HOOK = 420005;

// Codes of the store's message facility 580000 (5000 codes, texts in objstore_messages.cpp).
constexpr message_code STORE_FACILITY = 580000;
constexpr message_code STORE_INVALID_OBJECT = 580001;    // not a live stored object
constexpr message_code STORE_UNKNOWN_CLASS = 580002;     // class id or name not defined
constexpr message_code STORE_WRONG_CLASS = 580003;       // object of a class the key is not of
constexpr message_code STORE_BAD_KEY = 580004;           // attribute key not defined
constexpr message_code STORE_BAD_RANGE = 580005;         // word, element or index out of range
constexpr message_code STORE_WRONG_TYPE = 580006;        // key of another value type
constexpr message_code STORE_BAD_DEFINITION = 580007;    // class, key, op or property refused
constexpr message_code STORE_NOT_A_COLLECTION = 580008;  // set or map routine on another object
constexpr message_code STORE_NO_CALLBACK = 580009;       // callback name not registered
constexpr message_code STORE_UNKNOWN_CONTAINER = 580010;
constexpr message_code STORE_CONTAINER_EXISTS = 580011;  // a container of that name is loaded
constexpr message_code STORE_STREAM_TRUNCATED = 580012;  // stream ends before its contents
constexpr message_code STORE_STREAM_NOT_OURS = 580013;   // no object-stream signature
constexpr message_code STORE_STREAM_VERSION = 580014;    // layout version not readable here
constexpr message_code STORE_STREAM_CHECKSUM = 580015;   // contents damaged
constexpr message_code STORE_STREAM_MALFORMED = 580016;  // a count, index or kind out of range
constexpr message_code STORE_STREAM_CLASS = 580017;      // stream names a class not defined here
constexpr message_code STORE_STREAM_LAYOUT = 580018;     // class words differ from the stream's
constexpr message_code STORE_STREAM_IO = 580019;         // stream callbacks missing or failed
constexpr message_code STORE_STUB_NOT_LOADED = 580020;   // a stub whose data cannot be loaded
constexpr message_code STORE_FULL = 580021;              // the store's address range is used up
constexpr message_code STORE_UNKNOWN_MARK = 580022;
constexpr message_code STORE_CLASS_CHANGE = 580023;  // new class does not fit the object
constexpr message_code STORE_READ_ONLY = 580024;     // container is read-only
constexpr message_code STORE_SAVE_FAILED = 580122;   // a container could not be written

// ---- Codes of the handle pages (590000) (entitydb/handles)
constexpr message_code HANDLE_FACILITY = 590000;
constexpr message_code HANDLE_NO_PAGE = 590001;           // the page array is full
constexpr message_code HANDLE_NO_SEGMENT = 590002;        // a seventeenth segment
constexpr message_code HANDLE_SEGMENT_EXISTS = 590003;    // the segment name is taken
constexpr message_code HANDLE_BAD_NAMING = 590004;        // naming kind not 'A' or '@'
constexpr message_code HANDLE_BAD_STORAGE = 590005;       // storage kind not 'B' or 'C', or mixed
constexpr message_code HANDLE_NULL_NAME_TEXT = 590007;    // a rename without a text
constexpr message_code HANDLE_BAD_SEGMENT_NAME = 590009;  // not two characters, or unknown
constexpr message_code HANDLE_BAD_HANDLE = 590010;        // 0, page out of range, no entries
constexpr message_code HANDLE_BAD_SEGMENT = 590012;       // index out of range (or name unchained)
constexpr message_code HANDLE_NO_NAME_TEXT = 590013;      // the handle's name object has no text
constexpr message_code HANDLE_BAD_TEXT = 590014;          // a handle text that names no handle
constexpr message_code HANDLE_NAME_EXISTS = 590015;       // a name object with the text exists
constexpr message_code HANDLE_NO_OWNER = 590016;          // no name object / page without owner
constexpr message_code HANDLE_UNKNOWN_NAME = 590017;      // no name object has the text
constexpr message_code HANDLE_NO_KIND = 590018;           // a handle kind beyond the tag byte

constexpr message_code NODES_FACILITY = 600000;
constexpr message_code NODES_BAD_SEGMENT = 600001;        // index of 16 or more, or no handler
constexpr message_code NODES_HANDLER_PRESENT = 600002;    // or none for a further callback
constexpr message_code NODES_UNSUPPORTED = 600003;        // callback, or reset or push in a pass
constexpr message_code NODES_NO_NODE = 600004;            // the entity has no main node
constexpr message_code NODES_NO_MERGE = 600005;           // the segment has no merge callback
constexpr message_code NODES_BAD_MERGE_KIND = 600006;     // merge answered a kind not 0, 1 or 2
constexpr message_code NODES_LATE_REGISTRATION = 600007;  // after the first change
constexpr message_code NODES_CYCLE = 600008;
constexpr message_code NODES_PUSHED_TWICE = 600009;
constexpr message_code NODES_NOT_PUSHED = 600010;
constexpr message_code NODES_NO_DELIVERY = 600011;   // the segment has no failure delivery
constexpr message_code NODES_BAD_RESPONSE = 600012;  // a response the record does not allow

constexpr message_code ATTRIBUTE_FACILITY = 610000;
constexpr message_code ATTRIBUTE_NOT_FOUND = 610001;

// ---- Codes (entitydb/attachments)
constexpr message_code ATTACHMENT_FACILITY = 620000;
constexpr message_code ATTACHMENT_NOT_FOUND = 620001;  // no bucket, or no node with the tag word
constexpr message_code ATTACHMENT_NO_TABLE = 620002;   // the table is not made yet
constexpr message_code ATTACHMENT_NEGATIVE_SKIP = 620003;
constexpr message_code ATTACHMENT_NEGATIVE_LIMIT = 620004;

// ---- Codes of the entity store's facility (630000) (entitydb/records)
constexpr message_code ENTITY_STORE_FACILITY = 630000;
constexpr message_code ENTITY_BAD_KEY = 630005;  // wrong kind of key for the operation
constexpr message_code ENTITY_BAD_ROW_RANGE = 630006;
constexpr message_code ENTITY_BAD_ROW = 630010;
constexpr message_code ENTITY_BAD_FIELD_TYPE = 630011;  // a field descriptor of unknown type
constexpr message_code ENTITY_BAD_FIELD_TYPE_B = 630014;
constexpr message_code ENTITY_NO_ATTRIBUTE = 630055;
constexpr message_code ENTITY_BAD_INVERSE_MODE = 630056;  // inverse mode 3 (or unknown)

// ---- Codes (entitydb/containers)
constexpr message_code STORE_ROOT_MISSING = 630002;           // store_root not created yet
constexpr message_code ENTITY_TAG_ZERO = 630035;              // tag 0 where a container is needed
constexpr message_code CONTAINER_MISSING = 630051;            // no container object
constexpr message_code CONTAINER_SERIALS_EXHAUSTED = 630052;  // next serial at 2147483647
constexpr message_code CONTAINER_WALK_FLAG_LOST = 630068;     // walk flag off after the walks

// ---- Codes (entitydb/shortcuts)
constexpr message_code SHORTCUT_DONE_HELD = 630003;      // completion of a held entity
constexpr message_code SHORTCUT_DONE_NOT_OPEN = 630004;  // completion of an entity not open
constexpr message_code SHORTCUT_NO_CURRENT = 630018;     // no current container

// ---- Codes of the entity store (630000) used by resolution, status and creation
// (entitydb/resolve)
constexpr message_code ENTITY_TAG_NO_OBJECT_CREATE = 630009;  // a tag without object (creation)
constexpr message_code ENTITY_PROXY_WRITE = 630013;           // a write reached an occurrence proxy
constexpr message_code ENTITY_RECORD_MODE_OFF = 630028;       // record-number mode off or no table
constexpr message_code ENTITY_RECORD_NUMBER_HIGH = 630029;    // record number above 65535
constexpr message_code ENTITY_RECORD_EMPTY = 630030;          // empty record-number entry
constexpr message_code ENTITY_RECORD_MODE_SAME = 630031;      // mode set to its current value
constexpr message_code ENTITY_PLACEHOLDERS_NEGATIVE = 630033;
constexpr message_code ENTITY_COUNTED_ZERO = 630034;  // counted-reference count already 0
constexpr message_code ENTITY_UNSHARED_READ_ONLY = 630039;
constexpr message_code ENTITY_NO_CONTAINER = 630040;
constexpr message_code ENTITY_RING_STUB = 630041;  // a ring head or its last member is a stub
constexpr message_code ENTITY_BAD_TYPE = 630042;   // type outside 0..255
constexpr message_code ENTITY_RECORD_NUMBER_OUTSIDE = 630043;  // outside record-number mode
constexpr message_code ENTITY_ALREADY_REMOVED = 630044;
constexpr message_code ENTITY_RECORD_NUMBER_USED = 630045;  // used by a typed entity
constexpr message_code ENTITY_TAG_WITHOUT_OBJECT = 630046;  // nonzero tag without object

constexpr message_code ENTITY_FIELD_WITHOUT_VALUES = 630012;
constexpr message_code ENTITY_NOT_TEXT_KEY = 630015;

constexpr message_code ENTITY_WORDS_TEXT_KEY = 630016;
constexpr message_code ENTITY_KIND_NOT_SINGLE_ROW = 630019;
constexpr message_code ENTITY_KIND_RECORD_SHORT = 630020;
constexpr message_code ENTITY_RECORD_RANGE = 630021;
constexpr message_code ENTITY_LAYOUT_LENGTH = 630022;
constexpr message_code ENTITY_SHORT_FIELD_PLACE = 630023;
constexpr message_code ENTITY_WORDS_VALUE_TYPE = 630024;

constexpr message_code ENTITY_INVERSE_ENTRY_MISSING = 630017;
constexpr message_code ENTITY_BAD_CASCADE = 630054;
constexpr message_code ENTITY_REFERRER_MISSING = 630057;
constexpr message_code ENTITY_INVERSE_NOT_BACK = 630058;
constexpr message_code ENTITY_NODE_EXISTS = 630062;
constexpr message_code ENTITY_OTHER_CONTAINER = 630067;

constexpr message_code ARCHIVE_STREAM_BAD_SEEK = 630025;

constexpr message_code ENTITY_NOT_PROPERTY_CLASS = 630026;
constexpr message_code ENTITY_BAD_PROPERTY_CODE = 630027;

// ---- Codes (entitydb/kinds)
constexpr message_code RETYPE_OCCURRENCE = 630037;  // retyping an occurrence proxy record

constexpr message_code ENTITY_MARKS_MISSING = 630059;
constexpr message_code ENTITY_MARKS_OPEN = 630063;

// ---- Codes (returned as statuses, not reported) (entitydb/defaults)
constexpr message_code DEFAULTS_NO_ENTRY = 630070;         // no entry for the key
constexpr message_code DEFAULTS_SLOT_UNSETTABLE = 630071;  // a value for a slot of -1

// Codes of the model files (facility 641000; 640000 minus a file-layer status).
constexpr message_code FILE_STATUS_BASE = 640000;  // 640000 - status
constexpr message_code ARCHIVE_NOT_MODEL_FILE = 641000;

// ---- Codes (archive/archive_save)
constexpr message_code SAVE_REFUSED = 640010;      // an old model that cannot be written
constexpr message_code SAVE_FILE_FAILED = 640120;  // the store or the kernel could not write
constexpr message_code SAVE_EMPTY_NAME = 641020;
constexpr message_code ARCHIVE_NAME_IN_USE = 641056;   // the name is that of another loaded model
constexpr message_code SAVE_AFTER_FAILURE = 641057;    // the model's last save failed
constexpr message_code ARCHIVE_FILE_CHANGED = 641059;  // the file changed on disk since its load
constexpr message_code SAVE_FAILED = 641063;
constexpr message_code SAVE_NOTHING = 641064;  // no model was modified

// ---- Codes (archive/format)
constexpr message_code ARCHIVE_DAMAGED = 641001;          // a damaged directory or header value
constexpr message_code ARCHIVE_NOT_ARCHIVE = 641002;      // length or tag of no archive
constexpr message_code ARCHIVE_VERSION_TOO_NEW = 641003;  // a version above 28
constexpr message_code ARCHIVE_BAD_VERSION_RECORD = 641004;
constexpr message_code ARCHIVE_OLD_OTHER_ORDER = 641017;  // below 15 in the other byte order
constexpr message_code ARCHIVE_VERSION_15 = 641035;
constexpr message_code ARCHIVE_BAD_OLD_VALUE = 641043;    // unit 28 not positive, versions 11-14
constexpr message_code ARCHIVE_TRANSFER_DAMAGE = 641055;  // check bytes changed by a transfer
constexpr message_code ARCHIVE_VERSION_23 = 641076;

// ---- Codes (archive/restore)
constexpr message_code ARCHIVE_SECTION_KIND_UNKNOWN = 641008;  // a directory kind without loader
constexpr message_code ARCHIVE_CHECKPOINT_FAILED = 641011;
constexpr message_code ARCHIVE_NAME_OTHER_FILE = 641014;  // a loaded model of another file
constexpr message_code ARCHIVE_NOTHING_RESTORED = 641015;
constexpr message_code ARCHIVE_OLD_RECORDS = 641024;      // versions 9 and 10
constexpr message_code ARCHIVE_UPGRADE_MESSAGE = 641025;  // the model upgrade had to say something
constexpr message_code ARCHIVE_OWNER_CYCLE = 641027;
constexpr message_code ARCHIVE_NAME_MISMATCH = 641032;
constexpr message_code ARCHIVE_REFERENCE_RENAMED = 641034;
constexpr message_code ARCHIVE_OBJECT_GONE = 641047;
constexpr message_code ARCHIVE_PARTLY_LOADED = 641058;
constexpr message_code ARCHIVE_RECORDS_NOT_CONVERTED = 641062;
constexpr message_code ARCHIVE_REFERENCE_NAME_CHANGED = 641065;
constexpr message_code ARCHIVE_NAME_NOTED = 641070;

// The two codes whose texts the graphic definitions ask of this module.
constexpr message_code DEFINITION_FILE_MISSING = 641012;
constexpr message_code DEFINITION_NOT_LOADED = 641061;

constexpr message_code REFERENCE_NOT_FOUND_NOTED = 641016;  // noted while setting 720032 is on
constexpr message_code REFERENCE_BAD_SEARCH = 641026;
constexpr message_code REFERENCE_NO_DIRECTORY = 641033;
constexpr message_code REFERENCE_NOT_FOUND = 641044;
constexpr message_code REFERENCE_NO_MEMBER = 641037;    // no group member holds the file
constexpr message_code ARCHIVE_NOT_CONFIRMED = 641074;  // no confirmation, or refused
constexpr message_code GROUP_MEMBER_NOT_LISTED = 641077;
constexpr message_code ARCHIVE_ENTITY_OTHER_MODEL = 641080;
constexpr message_code REGENERATION_ENDED = 670024;

constexpr message_code CONTAINER_NO_OBJECT = 641018;

constexpr message_code OCCURRENCE_READ_ONLY_MODEL = 641030;     // the placing model may not change
constexpr message_code OCCURRENCE_SELF_PLACEMENT = 650013;      // a model would place itself
constexpr message_code OCCURRENCE_REMOVAL_REFUSED = 650015;     // the record may not be removed
constexpr message_code OCCURRENCE_TRANSLATION_BOUNDS = 650016;  // a translation out of bounds

constexpr message_code ARCHIVE_ENTITY_NOT_MODEL = 641045;  // no occurrence and no model node

constexpr message_code ARCHIVE_RESTORE_FAILED = 641073;  // stub loading found no object

constexpr message_code OCCURRENCE_DEFAULT_GROUP = 650001;    // the default group is not changed
constexpr message_code OCCURRENCE_NOT_INSERTABLE = 650002;   // may not go into the group
constexpr message_code OCCURRENCE_GROUP_NOT_PLAIN = 650003;  // the group takes no instances

// Messages of the occurrence model (facility 650000).
constexpr message_code OCCURRENCE_NO_OWNER = 650004;     // not an instance (or no owner)
constexpr message_code OCCURRENCE_STUB_TARGET = 650012;  // the placed model is not loaded

constexpr message_code OCCURRENCE_SAVE_FAILED = 650007;

// A placement that cannot be used: its divisor s is 0 (or not finite), so every value placed by
// it would be infinite, or a product of placements cannot be tidied.
constexpr message_code PLACEMENT_REFUSED = 650008;

constexpr message_code OCCURRENCE_GROUP_NO_ROW = 650011;

constexpr message_code COPY_WITHOUT_SOURCE = 650014;

constexpr message_code OCCURRENCE_MISSING_CHILD = 650017;  // no instance realises the placement

// A pattern count that is refused.
constexpr message_code OCCURRENCE_PATTERN_COUNT = 650018;

// ---- Codes (access/accessors)
constexpr message_code ACCESS_FACILITY = 660000;
constexpr message_code ACCESS_PROXY_REFUSED = 660002;  // an occurrence where a writer needs one

constexpr message_code FRAME_PROXY_REFUSED = 660004;    // an occurrence given as a frame
constexpr message_code FRAME_OTHER_CONTAINER = 660007;  // a frame outside its entity's container

constexpr message_code ACCESS_NAME_SPLIT = 660006;
constexpr message_code ACCESS_CLASS_OUT_OF_RANGE = 660011;  // a class code outside 0 to 213

// A point accessor on another class than points, a block-entity accessor on another class, a
// circle asked of a kernel curve of another kind.
constexpr message_code GEOMETRY_WRONG_CLASS = 660008;

constexpr message_code ACCESS_NO_CONTAINER = 660009;

// A change node asked for in a checkpointed run.
constexpr message_code PENDING_NODE_REFUSED = 660010;

// ---- Codes (access/compound)
constexpr message_code ACCESS_BAD_VALUE = 660012;  // a default value outside its range

constexpr message_code OBJECT_ERROR_FACILITY = 670000;
constexpr message_code OBJECT_NOT_VALID = 670001;  // no valid stored object, already
                                                   // registered, or of another context
constexpr message_code MODEL_LAYER_CODE_FIRST = OBJECT_NOT_VALID;
constexpr message_code OBJECT_NOT_REGISTERED = 670003;      // the item is not registered
constexpr message_code OBJECT_WRONG_CLASS = 670004;         // the object is of the wrong class
constexpr message_code OBJECT_LIST_WRONG_ELEMENT = 670005;  // a list holds another class
constexpr message_code OBJECT_CHAIN_BROKEN = 670006;        // a stored chain runs in a circle
constexpr message_code OBJECT_DATA_MISFIT = OBJECT_CHAIN_BROKEN;
// Stored data that do not fit their format (the same code: a broken chain is such data), and a
// failed read of stored data.
constexpr message_code OBJECT_READ_FAILED = 670007;
constexpr message_code OBJECT_NODE_KIND_UNKNOWN = 670357;  // a node of no kind the classifier knows

// A repair that met a conflict it cannot settle.
constexpr message_code MODEL_REPAIR_CONFLICT = 670012;

constexpr message_code LINK_KERNEL_FAILED_A = 670013;  // raised below a fill by the kernel layer
constexpr message_code LINK_KERNEL_FAILED_B = 670014;
constexpr message_code LINK_NO_TARGET = 670016;
constexpr message_code LINK_END_SUPPRESSED = 670017;
constexpr message_code LINK_PART_WITHOUT_LINKS = 670018;

constexpr message_code LINK_EDGE_NOT_LINE = 670015;      // the link's edge is not straight
constexpr message_code LINK_END_NODE_UPDATING = 670020;  // an end node's chain is being updated

constexpr message_code LINK_NO_KERNEL_ENTITY = 670019;  // the link resolves to no kernel entity

// The codes of a kernel call that did not end well: the kernel refused the operation (an error
// word), the operation ended with a problem status, or its result failed the check.
constexpr message_code KERNEL_OUTCOME_REFUSED = 670028;
constexpr message_code KERNEL_OUTCOME_PROBLEM = 670029;
constexpr message_code KERNEL_OUTCOME_CHECK_FAILED = 670030;

constexpr message_code REBUILD_CREATION_SIDE = 670056;
constexpr message_code REBUILD_BODY_EMPTY = 670031;
constexpr message_code REBUILD_BODIES_SPLIT = 670032;
// Side code 4: two solids sewn into something that is not a solid.
constexpr message_code REBUILD_SEWN_NOT_SOLID = 670432;

constexpr message_code BLEND_CONSTANT_REFUSED = 670073;    // the kernel refused a constant blend
constexpr message_code CHAMFER_REFUSED = 670074;           // the chamfer or its list was refused
constexpr message_code KERNEL_STEP_FAILED = 670075;        // a step of a variable blend failed
constexpr message_code ENTITY_WITHOUT_LINKS = 670077;      // a face of a chamfered edge has no link
constexpr message_code BLEND_VALUE_NOT_POSITIVE = 670101;  // a radius or value is not positive
constexpr message_code GEOMETRY_AT_LIMIT = 670433;         // the edge's faces are too flat

// A projected parameter's point has no image on its geometry (it runs parallel to a plane, or the
// geometry has no usable axis).
constexpr message_code PARAMETER_PROJECTION_FAILED = 670076;

constexpr message_code REBUILD_SWEEP_FAILED = 670177;
constexpr message_code REBUILD_GROWN_FAILED = 670282;

// An item of a list stands for no body of the node.
constexpr message_code ENTITY_OWNER_NOT_FOUND = 670178;

constexpr message_code CURVE_DIRECTION_NONE = 670222;
constexpr message_code CURVE_VALUES_EQUAL_SWEPT = 670223;
constexpr message_code CURVE_VALUES_EQUAL_TURNED = 670224;
constexpr message_code CURVE_PROFILE_NOT_LINKED = 670243;
constexpr message_code CURVE_PROFILE_NONE = 670344;
constexpr message_code CURVE_REFERENCE_NONE = 670346;
constexpr message_code CURVE_VALUES_INCONSISTENT = 670349;
constexpr message_code CURVE_PROFILE_AMBIGUOUS = 670968;

// The axis reference gave no axis (no linked curve, or a curve that is no line or circle arc).
constexpr message_code CURVE_AXIS_NONE = 670225;

// What a failed curve build means for the feature: the profile could not be swept or turned
// (the construction failed), the geometry does not meet itself, the body would cross itself, or
// any other failure of the build.
constexpr message_code CURVE_BUILD_NOT_CONSTRUCTED = 670242;
constexpr message_code CURVE_BUILD_NOT_CLOSED = 670358;
constexpr message_code CURVE_BUILD_SELF_CROSSING = 670057;
constexpr message_code CURVE_BUILD_FAILED = 670046;

// The entity the handle names has no line or circle to give an axis.
constexpr message_code FEATURE_AXIS_NONE = 670269;

// Statuses after which the caller keeps the array: the points of an input could not be computed
// (its value is kept).
constexpr message_code EVALUATOR_VALUE_KEPT = 670305;
// A delegating declaration would put more items into the array than it has room for.
constexpr message_code EVALUATOR_INPUTS_FULL = 670451;

constexpr message_code REBUILD_MEMBERS_FAILED = 670313;

constexpr message_code ANGLE_PARAMETERS_CURRENT = 670314;  // nothing had to change

// The member of a pattern instance is placed by values of its own: its third placed value shows.
constexpr message_code PLACED_REFERENCE_OWN_VALUES = 670339;

constexpr message_code CURVE_PROFILE_OPEN = 670345;
constexpr message_code CURVE_BODY_SOLID_TO_SHEET = 670363;
constexpr message_code CURVE_BODY_SHEET_TO_SOLID = 670364;

constexpr message_code CURVE_LINKED_ITEM_MISSING = 670350;

constexpr message_code REBUILD_SIMPLE_TOOL_FAILED = 670352;
// The question asked, after the instances are shown, when an instance has lost its identity; a
// cancelling answer ends the rebuild with it.
constexpr message_code REBUILD_INSTANCES_UNIDENTIFIED = 674004;
// The instances combined all at once and the kernel answered.
constexpr message_code REBUILD_DIRECT_FAILED = 671041;

constexpr message_code BODY_LISTS_SEWING_OPEN = 670360;  // the sewing answered 1041 after treatment
constexpr message_code BODY_LISTS_NOT_CONNECTED = 670361;  // a sheet joins none of the others
constexpr message_code BODY_LISTS_TOO_FEW = 670369;        // fewer than two sheets
constexpr message_code BODY_LISTS_SEWING_TANGLED =
    670430;  // the sewing answered 1042 after treatment

// A value of a definition that must be positive is not.
constexpr message_code DEFINITION_VALUE_NOT_POSITIVE = 670372;

// A feature that makes a kernel body ended without one (an entity list, an offset frame on a
// body).
constexpr message_code FEATURE_NO_BODY = 670374;

constexpr message_code REBUILD_INPUTS_INVALID = 670388;     // 16053
constexpr message_code REBUILD_INPUTS_INCOMPLETE = 670389;  // 16055
constexpr message_code REBUILD_INPUT_REFUSED = 670390;      // 16057
constexpr message_code REBUILD_MODEL_CHANGED = 670391;      // 16059
constexpr message_code REBUILD_GEOMETRY_REFUSED = 670392;   // 16061
constexpr message_code REBUILD_OWN_FAILED = 670386;         // 16062 and its group, kind 1
constexpr message_code REBUILD_OTHER_FAILED = 670400;       // 16062 and its group, kind 2
constexpr message_code REBUILD_NO_SOLUTION = 670393;        // 16063, 16068
constexpr message_code REBUILD_SELF_CROSSING = 670394;      // 16070
constexpr message_code REBUILD_TOO_SMALL = 670395;          // 16072
constexpr message_code REBUILD_OWN_LIMIT = 670396;          // 16073, kind 1
constexpr message_code REBUILD_OTHER_UNKNOWN = 670230;      // any other answer, kind 2

constexpr message_code REBUILD_FAILED_NAMED = 670398;  // a result code for the named type
constexpr message_code REBUILD_FAILED = 670399;        // a result code for the others

// A group buffer entry of kind 1, 2 or 3.
constexpr message_code ENTITY_GROUP_ENTRY_DEAD = 670412;
constexpr message_code ENTITY_GROUP_ENTRY_NOT_ENTITY = 670413;
constexpr message_code ENTITY_GROUP_ENTRY_UNFINISHED = 670414;
// A group buffer entry of a kind no record holds (5 or more): the record is not kept.
constexpr message_code ENTITY_GROUP_ENTRY_REFUSED = 670415;
// No entity group record found a member.
constexpr message_code ENTITY_GROUP_NONE_FOUND = 670416;

constexpr message_code PATTERN_LIST_NO_MEMBERS = 670419;  // a list entity without valid members
constexpr message_code DEPENDENT_NOT_A_NODE = 670429;     // an attached object that is no node

// A group transform is refused: a member depends on a node that may not move.
constexpr message_code PART_GROUP_REFUSED = 670439;

// A relation_def_17 node or a relation_def_14 node whose mode names no way of linking its record
// (17: 1 to 4; 14: 1 to 3): nothing is stored.
constexpr message_code RELATION_NODE_MODE_UNKNOWN = 670450;

constexpr message_code REORDER_ALREADY_BEFORE = 670527;  // a single node stands just before
constexpr message_code REORDER_ALREADY_AFTER = 670528;   // a single node stands just after
constexpr message_code REORDER_DEPENDENCY = 670529;      // the move would break a dependency
constexpr message_code REORDER_NOT_MOVABLE = 670530;     // a node the move cannot take

constexpr message_code REBUILD_INPUTS_OF_SEVERAL_ITEMS = 670531;

// A record whose kind is none of the nine.
constexpr message_code KERNEL_OP_UNKNOWN_RECORD = 670927;

// Kinds 140 and 190, 180 and 200 give one code for every failure.
constexpr message_code KERNEL_OP_VALUE_PAIR_FAILED = 670933;
constexpr message_code KERNEL_OP_180_FAILED = 670934;
constexpr message_code KERNEL_OP_200_FAILED = 670935;

constexpr message_code LINK_USED_BY_FEATURE = 670963;
constexpr message_code LINK_ENDING_USED_BY_FEATURE = 670964;

// The command status shown when an operation is abandoned in state 5.
constexpr message_code KERNEL_COMMAND_ABANDONED = 671027;

constexpr message_code NODE_INPUT_NOT_FOUND = 671038;   // the old input is not an input
constexpr message_code NODE_INPUT_ALREADY = 671039;     // the new input is already one
constexpr message_code NODE_INPUT_NOT_BEFORE = 671040;  // the new input follows the node

// The codes that the second evaluator turns into a status.
constexpr message_code MODEL_LAYER_CODE_LAST = 671066;
constexpr message_code EXPRESSION_CODE_LAST = 680023;
constexpr message_code PART_REFERENCE_CODE_FIRST = 1080000;

constexpr message_code EDIT_CANCELLED = 672028;  // the user ended the edit; its work is kept
constexpr message_code EDIT_KEPT_FIRST = EDIT_CANCELLED;

// The node kind has no transformable inputs (its callers take that as an answer, not a failure).
constexpr message_code NODE_VALUE_NO_INPUTS = 672180;

constexpr message_code REFERENCE_PLANE_MODE_REFUSED = 672212;
constexpr message_code REFERENCE_PLANE_NOT_PLANE_FEATURE = 672222;
constexpr message_code REFERENCE_PLANE_REFUSED = 672207;

constexpr message_code EDIT_KEPT_LAST = 672257;
constexpr message_code NODE_EDIT_ENDED = 670270;       // the edit ended keeping its work
constexpr message_code NODE_EDIT_NO_CURRENT = 670280;  // the model has no current number

// The confirmation that a processing of tags is asked for.
constexpr message_code TAGS_PROCESS_CONFIRM = 674007;

constexpr message_code OLD_PARAMETER_ERROR_FACILITY = 680000;
constexpr message_code OLD_PARAMETER_NOT_VALID = 680001;
constexpr message_code EXPRESSION_CODE_FIRST = OLD_PARAMETER_NOT_VALID;
constexpr message_code OLD_PARAMETER_NOT_REGISTERED = 680003;
constexpr message_code OLD_PARAMETER_WRONG_CLASS = 680004;
// The expressions share the facility (texts registered by the expression nodes' module).
constexpr message_code EXPRESSION_NOT_VALID = 680005;       // operator above 22, or a node being
                                                            // computed, at relating or rebinding
constexpr message_code EXPRESSION_INVALID = 680006;         // operator above 22, a missing operand,
                                                            // a built-in's argument count
constexpr message_code EXPRESSION_RENAME_REFUSED = 680011;  // the new name makes no valid text
constexpr message_code EXPRESSION_DIVISION = 680012;       // divisor below the threshold; remainder
                                                           // by 0 or of the least integer by -1
constexpr message_code EXPRESSION_NEGATIVE_ROOT = 680013;  // square root of a negative argument
constexpr message_code EXPRESSION_CIRCULAR = 680014;       // refers back to itself, or too deep
constexpr message_code EXPRESSION_NOT_INTEGRAL = 680015;   // truncation of NaN or past 32 bits
constexpr message_code EXPRESSION_NAME_TOO_LONG = 680016;  // a renamed name over 31 characters

// ---- Codes (entitydb/settings)
constexpr message_code SETTING_720011_RANGE = 720011;  // not 0, 1 or 2
constexpr message_code SETTING_720012_RANGE = 720012;  // not 0 or 1
constexpr message_code SETTING_720017_RANGE = 720017;  // not 0 or 1
constexpr message_code SETTING_720032_RANGE = 720032;  // not 0 or 1; a level outside 2 to 5
constexpr message_code SETTINGS_WORD_QUOTE = 720073;   // a quote that does not enclose a word

// ---- Message codes (app/cut_annotations)
constexpr message_code CUT_ANNOTATION_FACILITY = 730000;

constexpr message_code CUT_VIEW_INCOMPLETE = 730002;   // annotation incomplete or not valid
constexpr message_code CUT_MEMBER_REFUSED = 730004;    // a member cannot take part
constexpr message_code CUT_MEMBER_UNUSABLE = 730005;   // a member's geometry gives no line
constexpr message_code CUT_BODY_STEP_FAILED = 730010;  // a kernel step of the cutting body
constexpr message_code CUT_VIEW_EMPTY = 730011;        // a view without content or members
constexpr message_code CUT_SECTION_STORE_FAILED = 730012;
constexpr message_code CUT_ITEM_MISSING = 730013;     // no cut item
constexpr message_code CUT_SECTION_MISSING = 730015;  // no section entity
constexpr message_code CUT_CAP_FAILED = 730018;       // the cap plane of the cutting body
constexpr message_code CUT_MEMBER_GEOMETRY = 730019;
constexpr message_code CUT_SUBTRACTION_OTHER = 730022;
constexpr message_code CUT_COMMAND_REFUSED = 730024;
constexpr message_code CUT_MEMBER_DIRECTION = 730025;
constexpr message_code CUT_BENDS_ONLY = 730026;
constexpr message_code CUT_COMMAND_MEMBER = 730027;
constexpr message_code CUT_END_MEMBER_REMOVED = 730028;
constexpr message_code CUT_LINE_MISSES_VIEW = 730029;
constexpr message_code CUT_SUBTRACTION_EMPTY = 730030;
constexpr message_code CUT_SUBTRACTION_DISJOINT = 730031;
constexpr message_code CUT_SUBTRACTION_TOLERANCE = 730032;
constexpr message_code CUT_STATE_FAILED_2 = 730033;  // record state 2 after a rebuild
constexpr message_code CUT_STATE_FAILED_3 = 730034;
constexpr message_code CUT_STATE_FAILED_4 = 730035;
constexpr message_code CUT_COMMAND_LIMIT = 730037;
constexpr message_code CUT_MEMBER_LIMIT = 730038;
constexpr message_code CUT_COMMAND_KIND = 730039;
constexpr message_code CUT_MEMBER_SEGMENTS = 730040;
constexpr message_code CUT_SECTION_STORED_ONE = 730201;
constexpr message_code CUT_FILE_FAILED = 730021;    // the module's file
constexpr message_code CUT_FAILURE_FIRST = 730001;  // the module's first failure

// ---- Codes (raised without a text table) (entitydb/session)
constexpr message_code CONTEXT_CURRENT_REFUSED = 770001;  // refused as current, or unit kind
constexpr message_code CONTEXT_SECOND_REFUSED = 770002;   // refused as second current
constexpr message_code CONTEXT_SECOND_AGAIN = 770003;     // already the second current container
constexpr message_code CONTEXT_CALLBACK_TAKEN = 770004;   // a context callback is installed

constexpr message_code KERNEL_ERROR_FACILITY = 820000;  // kernel code k is reported as 820000 + k

// Kernel codes of a body without a box, which leave the extents as they are.
constexpr message_code KERNEL_REPORTED_NO_BOX = 820909;
constexpr message_code KERNEL_REPORTED_NO_GEOMETRY = 820900;

constexpr message_code KERNEL_DATA_NOT_WRITTEN = 821052;
constexpr message_code STORE_CHECK_FOUND = 580132;  // a store check found errors
constexpr message_code STORE_SESSION_CHECK_FOUND = 580133;

constexpr message_code KERNEL_HANDLER_FACILITY = 825000;
constexpr message_code KERNEL_HANDLER_RAN = 825002;

constexpr message_code SEARCH_NO_DEFAULT_DIRECTORY = 850001;  // the default directory is empty
constexpr message_code SEARCH_NO_SUCH_ENTRY = 850002;         // no entry of that name
constexpr message_code SEARCH_DIRECTORY_UNLISTED = 850004;    // a directory cannot be listed
constexpr message_code SEARCH_TOO_DEEP = 850005;              // more than 20 open levels
constexpr message_code SEARCH_FIRST_REFUSED = 850006;         // search_path_set: the first refused
constexpr message_code SEARCH_PATH_FACILITY = 850000;

constexpr message_code PAGED_NO_FREE_UNIT = 880001;  // 99 units in use (with the name)
constexpr message_code PAGED_NO_SUCH_NAME = 880002;  // no unit of the name (with the name)
constexpr message_code PAGED_PAST_TABLE = 880003;    // record or page past the unit's table
constexpr message_code PAGED_OTHER_UNIT = 880004;    // a position of another unit, or no page
constexpr message_code PAGED_NO_MEMORY = 880005;     // a page could not be allocated
constexpr message_code PAGED_BAD_UNIT = 880006;      // unit number outside 1 to 99
constexpr message_code PAGED_NOT_OPEN = 880007;      // the unit is not open

// ---- Codes (entitydb/worksets)
constexpr message_code WORKING_SETS_EXIST = 885000;      // the store is made a second time
constexpr message_code WORKING_SETS_MISSING = 885001;    // a set is used before the store exists
constexpr message_code WORKING_SET_ACTIVE = 885002;      // the current set was begun again
constexpr message_code WORKING_SET_BAD_NUMBER = 885010;  // set number outside 0 to 2
constexpr message_code WORKING_SET_BAD_BIT = 885011;     // flag bit outside 0 to 31
constexpr message_code WORKING_SET_OCCURRENCE = 885013;  // set 1 and the wrong kind of entity
constexpr message_code WORKING_SET_NOT_SET_1 = 885014;   // an occurrence added outside set 1
constexpr message_code WORKING_SET_NULL_TAG = 885015;    // tag 0 added

constexpr message_code HOST_BAD_SLOT = 905001;    // a slot outside 1 to 49 (arguments 1, 49)
constexpr message_code HOST_BAD_ANSWER = 905002;  // an answer the slot does not accept
constexpr message_code HOST_NO_NAME = 905003;     // a null slot name

// A push beyond the deepest level and a pop of an empty stack (both unwind).
constexpr message_code TEXT_STATE_STACK_FULL = 910000;
constexpr message_code TEXT_STATE_STACK_EMPTY = 910001;

// ---- Message codes of the motion subsystem (raised through report_error_code)
// (motion/lists/lists)
constexpr message_code MOTION_INTERRUPTED = 950001;      // the user asked to stop
constexpr message_code NODE_MOVE_ACROSS_POOLS = 955001;  // a node moved between pools

// A display was stopped from outside (a layout's member display, an entity's guarded display):
// the display ends quietly.
constexpr message_code DISPLAY_INTERRUPTED = 1010001;

constexpr message_code FILE_LAYER_FACILITY = 1020000;

// Codes of facility 1035000 (5000 codes).
constexpr message_code CONFIG_NOT_FOUND = 1035000;  // status of env_get_counted
constexpr message_code CONFIG_FACILITY = CONFIG_NOT_FOUND;
constexpr message_code CONFIG_VALUE_CUT = 1035001;          // value cut to the caller's size
constexpr message_code CONFIG_BLOCK_UNCLOSED = 1035002;     // #if without #endif
constexpr message_code CONFIG_END_WITHOUT_BLOCK = 1035003;  // #endif without #if
constexpr message_code CONFIG_INCLUDE_TOO_DEEP = 1035004;   // more than 10 files nested
constexpr message_code CONFIG_INCLUDE_FAILED = 1035005;     // included file could not be read
constexpr message_code CONFIG_DIRECTORY_REFUSED = 1035007;  // directory not created
constexpr message_code CONFIG_CANNOT_OPEN = 1035008;        // returned by config_file_read
constexpr message_code CONFIG_NO_BASE = 1035009;            // make_directory without a base
constexpr message_code CONFIG_MANDATORY_MISSING = 1035010;  // the mandatory variable is unset
constexpr message_code CONFIG_BRACE_UNCLOSED = 1035011;     // "${" without "}"
constexpr message_code CONFIG_EXPANSION_ENDLESS = 1035012;  // a value refers to itself

// ---- Codes of the relation texts' facility that the built-ins give (facility 1050000).
// (model/nodes/expressions)
constexpr message_code RELATION_FACILITY = 1050000;
constexpr message_code RELATION_SYNTAX_ERROR = 1050006;
constexpr message_code RELATION_BUILTIN_DOMAIN = 1050038;
constexpr message_code RELATION_BUILTIN_RANGE = 1050039;

constexpr message_code RELATION_DIVISION = 1050012;
constexpr message_code RELATION_TAG_MILLIMETRE = 1050042;  // "mm" tag in an inch model
constexpr message_code RELATION_TAG_INCH = 1050043;        // "in" tag in a millimetre model
// The codes of the relation texts and files.
constexpr message_code RELATION_NO_SUCH_ITEM = 1050007;        // a name that names no item
constexpr message_code RELATION_STATEMENT_TOO_LONG = 1050036;  // a statement over 256 characters
constexpr message_code RELATION_CIRCULAR_USE = 1050014;  // items that use each other in a circle

constexpr message_code CONTAINER_ITEM_DRIVEN = 1050027;     // locking an item driven from elsewhere
constexpr message_code CONTAINER_ITEM_QUALIFIED = 1050040;  // locking an item of a qualified name
constexpr message_code CONTAINER_NO_SUCH_ITEM = 1050023;    // the named container has no such item
constexpr message_code CONTAINER_NOT_LOADED = 1050024;      // the named container has no record
constexpr message_code CONTAINER_UNKNOWN = 1050033;         // no loaded container of that name
constexpr message_code CONTAINER_OWN_REFERENCE = 1050034;   // a reference into its own container
constexpr message_code CONTAINER_REGISTRY_UNSET = 1050044;  // the relation registry is not set up
constexpr message_code ITEM_NAME_TAKEN = 1050017;          // the target is driven from here already
constexpr message_code CONTAINER_OTHER_OWNER = 1050028;    // the target's container: another owner
constexpr message_code CONTAINER_TARGET_LOCKED = 1050035;  // the target item is locked
constexpr message_code CONTAINER_OTHER_UNITS = 1050037;    // the two containers' units differ
constexpr message_code CONTAINER_DRIVEN_ELSEWHERE = 1050026;  // redefining an item driven elsewhere
// Definitions, renames and removals of items.
constexpr message_code ITEM_NAME_NOT_PLAIN = 1050011;     // a new name that is not one plain name
constexpr message_code ITEM_NAME_MISSING = 1050018;       // a definition without a name
constexpr message_code ITEM_IN_USE = 1050029;             // other objects use the item
constexpr message_code ITEM_HELD = 1050030;               // driven, or queued for removal
constexpr message_code ITEM_DRIVE_NOT_ALLOWED = 1050045;  // a drive outside relation state 2
constexpr message_code ITEM_QUALIFIED_RENAME = 1050046;   // renaming an item of a qualified name
constexpr message_code CONTAINER_CODES_LAST = ITEM_QUALIFIED_RENAME;
constexpr message_code ITEM_BATCH_BLOCKED = 1050041;  // a batch definition using a failed one
// The codes of the container and item modules that their guarded entries answer as a result.

constexpr message_code CHECKPOINT_FACILITY = 1055000;
constexpr message_code CHECKPOINT_INIT_FAILED = 1055001;       // registration: start-up failed
constexpr message_code CHECKPOINT_PARTICIPANT_INIT = 1055002;  // a participant's init refused
constexpr message_code CHECKPOINT_CREATE_FAILED = 1055003;
constexpr message_code CHECKPOINT_ROLLBACK_FAILED = 1055004;
constexpr message_code CHECKPOINT_RELEASE_NOT_FOUND = 1055005;
constexpr message_code CHECKPOINT_ROLE0_TAKEN = 1055007;
constexpr message_code CHECKPOINT_ROLE1_TAKEN = 1055008;
constexpr message_code CHECKPOINT_TAG_NOT_FOUND = 1055009;
constexpr message_code CHECKPOINT_NAME_IN_USE = 1055010;
constexpr message_code CHECKPOINT_NOT_INITIALISED = 1055011;
constexpr message_code CHECKPOINT_TABLE_FULL = 1055012;  // a participant beyond the table's room

constexpr message_code OBJDB_FACILITY = 1056000;
constexpr message_code OBJDB_NO_MODEL_NODE = 1056002;  // bucket 134 clean-up without its node
constexpr message_code OBJDB_SECTION_DAMAGED = 1056003;

// ---- Codes of facility 1065000 (5000 codes) (objdb/byte_streams)
constexpr message_code BYTE_STREAM_FACILITY = 1065000;
constexpr message_code OBJECT_STATUS_NONE = 1065001;  // the last error when none is pending
constexpr message_code BYTE_STREAM_NOT_FOUND = 1065004;
constexpr message_code BYTE_STREAM_BEING_MOVED = 1065005;
constexpr message_code BYTE_STREAM_FILE_OPEN = 1065006;
constexpr message_code BYTE_STREAM_FILE_CLOSE = 1065007;
constexpr message_code BYTE_STREAM_FILE_READ = 1065008;
constexpr message_code BYTE_STREAM_FILE_WRITE = 1065009;
constexpr message_code BYTE_STREAM_NO_SCRATCH_NAME = 1065010;
constexpr message_code BYTE_STREAM_READ_NOT_OPEN = 1065011;
constexpr message_code BYTE_STREAM_WRITE_NOT_OPEN = 1065012;
constexpr message_code BYTE_STREAM_LIST_ENDS = 1065013;
constexpr message_code BYTE_STREAM_SCRATCH_CHECK = 1065015;
constexpr message_code BYTE_STREAM_DELETE_OPEN = 1065016;
constexpr message_code BYTE_STREAM_PAST_END = 1065017;
constexpr message_code BYTE_STREAM_PATH_TOO_LONG = 1065018;
constexpr message_code BYTE_STREAM_OTHER_KEY = 1065019;
constexpr message_code BYTE_STREAM_CLOSE_NOT_OPEN = 1065020;
constexpr message_code BYTE_STREAM_INDEX_INSERT = 1065021;
constexpr message_code BYTE_STREAM_INDEX_REMOVE = 1065022;
constexpr message_code BYTE_STREAM_INDEX_LOOKUP = 1065023;
constexpr message_code BYTE_STREAM_NO_INDEX = 1065024;

constexpr message_code SOLID_FRAME_NO_EDGE = 1070001;
constexpr message_code SOLID_FRAME_NONE = 1070002;
constexpr message_code SOLID_FRAME_EDGE_SHAPE = 1070003;

// Codes of the engine.
constexpr message_code SOLID_OP_PROFILE_KERNEL_FAILED = 1070008;  // preparing the profile failed
constexpr message_code SOLID_OP_BOUND_SHEET = 1070071;      // a bounded feature made a general body
constexpr message_code SOLID_OP_NO_EXTENT = 1070058;        // no extent and no profile piece
constexpr message_code SOLID_OP_CURVE_REFUSED = 1070077;    // a profile curve made no kernel curve
constexpr message_code SOLID_OP_NO_SHEET_TO_SEW = 1070018;  // no path sheet or tube was made
constexpr message_code SOLID_OP_PROFILE_LOST = 1070069;     // a remembered profile edge is lost
constexpr message_code SOLID_OP_BODY_WITHOUT_FACES = 1070062;     // the result body has no face
constexpr message_code SOLID_OP_THIN_PROFILE_OPEN = 1070075;      // a bound wall's profile is open
constexpr message_code SOLID_OP_TUBE_PATH_OPEN = 1070032;         // a tube's path is not flagged
constexpr message_code SOLID_OP_PATH_IN_PROFILE_PLANE = 1070055;  // profile and path coplanar
constexpr message_code SOLID_OP_TUBE_NO_RADIUS = 1070072;         // both radii zero or one negative
constexpr message_code SOLID_OP_TUBE_INNER_LARGER = 1070073;      // the inner radius is the larger
// Codes of a remembered profile sheet used again.
constexpr message_code SOLID_OP_NO_PROFILE_ENTITIES = 1070004;  // nothing to imprint
constexpr message_code SOLID_OP_SHEET_NOT_REUSABLE = 1070034;   // no usable sheet or boundary
constexpr message_code SOLID_OP_MIRROR_NO_ENTITY = 1070082;     // the body record names nothing
constexpr message_code SOLID_OP_SHEET_SPLIT = 1070083;          // the sheet has several faces
constexpr message_code SOLID_OP_SHEET_POINT_LOST = 1070084;     // the sheet point is off the body
constexpr message_code SOLID_OP_NO_MODEL_IDENTITY = 1070051;    // a referenced node has no model
// Codes of relating a feature's reference links again: no edge slot is present; a link cannot be
// related to the item in its slot.
constexpr message_code SOLID_OP_NO_EDGE_SLOT = 1070067;
constexpr message_code SOLID_OP_LINK_NOT_RELATED = 1070053;
// The codes of the solid-feature facility: an error raised with one of them while a feature is
// created in one model of several ends that creation with the code as its status.
constexpr message_code SOLID_OP_FACILITY_FIRST = 1070000;
constexpr message_code SOLID_OP_NO_PLANE_SHEET = 1070085;   // no sheet and no plane to make one
constexpr message_code SOLID_OP_SHEET_DEAD = 1070089;       // the sheet body is gone
constexpr message_code SOLID_OP_IMPRINT_FAILED = 1070090;   // the imprint kept no piece
constexpr message_code SOLID_OP_SHEET_TOO_LARGE = 1070097;  // the imprinted sheet is too large
constexpr message_code SOLID_OP_FACILITY_LAST = SOLID_OP_SHEET_TOO_LARGE;
// Codes of the plane and extent searches.
constexpr message_code SOLID_OP_NORMAL_ZERO = 1070013;         // the profile normal is zero
constexpr message_code SOLID_OP_NOTHING_THROUGH = 1070068;     // no body to sweep through is hit
constexpr message_code SOLID_OP_REFERENCE_EXCLUDED = 1070096;  // a reference of an excluded kind
// Codes of the body checks of a creation and a regeneration.
constexpr message_code SOLID_OP_BOUND_NOT_SOLID = 1070070;  // a bounded feature made no solid
constexpr message_code SOLID_OP_BODY_NOT_SOLID = 1070023;   // a solid was expected
constexpr message_code SOLID_OP_BODY_SOLID = 1070024;       // no solid was expected
constexpr message_code SOLID_OP_CAPS_NOT_SOLID = 1070064;   // a split-cap feature made no solid

// A link target's body is no sheet body, so its items cannot be paired.
constexpr message_code LINK_TARGET_NOT_SHEET = 1070061;

// ---- Codes (model/rebuild/entity_list_sections)
constexpr message_code SECTION_CLOSURE_ONE_CHAIN = 1070086;  // a closure asked of one chain
constexpr message_code SECTION_CHAINS_SEVERAL = 1070009;     // several chains where one is needed
constexpr message_code SECTION_SPLIT_OPEN = 1070007;         // the split left chains open
constexpr message_code SECTION_NOT_TANGENT = 670969;         // a section must run smoothly
constexpr message_code SECTION_FIRST_NOT_PLANAR = 670971;
constexpr message_code SECTION_FIRST_REVERSED = 670972;
constexpr message_code SECTION_TOO_MANY = 670983;         // more than two sections
constexpr message_code SECTION_CLOSING_MISSING = 670998;  // of a chain that is not planar
constexpr message_code SECTION_CLOSING_MISSING_PLANAR = 670999;
constexpr message_code SECTION_FIRST_MOVED = 671000;

constexpr message_code SOLID_ANGLE_NO_LINKS = 1070092;

// The link's entity has no end vertices; the link names no entity.
constexpr message_code PART_LINK_NO_VERTICES = 1080005;
constexpr message_code PART_LINK_NO_ENTITY = 1080021;
constexpr message_code PART_REFERENCE_CODE_LAST = PART_LINK_NO_ENTITY;
// The chain of a link's end node is marked: the direction is kept, the frame still refreshed.
constexpr message_code PART_LINK_CHAIN_MARKED = 670384;

constexpr message_code TABLE_FACILITY = 1110000;
constexpr message_code TABLE_NOT_LIVE = 1110002;      // no live object, an unknown cell, a twin
constexpr message_code TABLE_WRONG_CLASS = 1110003;   // another class, a lost tag, a subtype
constexpr message_code TABLE_WRONG_LIST = 1110004;    // a cell list of another class
constexpr message_code TABLE_POSITION = 1110005;      // a row position out of range
constexpr message_code TABLE_DOES_NOT_FIT = 1110006;  // a row or definition that does not fit
constexpr message_code TABLE_BAD_OPERATOR = 1110007;  // a key operator other than & and |
constexpr message_code TABLE_NO_CURSOR = 1110008;     // iteration continued without a cursor
constexpr message_code TABLE_UNKNOWN_KEY = 1110009;   // no key of that id

// Codes of facility 1135000 (5000 codes).
constexpr message_code COUNTED_NULL_TEXT = 1135000;  // no text given
constexpr message_code COUNTED_FACILITY = COUNTED_NULL_TEXT;
constexpr message_code COUNTED_NULL_RESULT = 1135001;      // no result or buffer given
constexpr message_code COUNTED_TEXT_TOO_LONG = 1135002;    // text longer than 132 characters
constexpr message_code COUNTED_LENGTH_TOO_LONG = 1135003;  // counted length above 132

constexpr message_code RANGE_BAD_INDEX = 1140001;      // start, end
constexpr message_code RANGE_BAD_COLOUR = 1140002;     // colour
constexpr message_code RANGE_BAD_STYLE = 1140003;      // line style
constexpr message_code RANGE_BAD_WEIGHT = 1140004;     // weight
constexpr message_code RANGE_BAD_SENSE = 1140005;      // sense
constexpr message_code RANGE_NOT_A_VIEW = 1140006;     // view, its class
constexpr message_code RANGE_VIEW_REFUSED = 1140007;   // entity, view
constexpr message_code RANGE_SEVERAL_VIEWS = 1140008;  // entity, sense, views
constexpr message_code RANGE_ZERO_ENTITY = 1140009;    // an entity or view of 0
constexpr message_code RANGE_CLASS_REFUSED = 1140010;  // entity

constexpr message_code VIEW_SWITCH_NOT_BOUND = 1145001;   // entity, its class: not view-bound
constexpr message_code VIEW_SWITCH_NOT_A_VIEW = 1145002;  // view, its class
constexpr message_code VIEW_SWITCH_SEVERAL = 1145003;     // entity: no old view, several views
constexpr message_code VIEW_SWITCH_NOT_LISTED = 1145004;  // entity (, old view)
constexpr message_code VIEW_SWITCH_ZERO = 1145005;        // entity or new view 0

// ---- Codes (kernel_if/facets)
constexpr message_code FACET_FACILITY = 1165000;
constexpr message_code FACET_BUILD_REFUSED = 1165005;     // a build that ends with a status
constexpr message_code FACET_VERTEX_OFF_PLANE = 1165007;  // a vertex above the plane of its face
constexpr message_code FACET_FIRST_LENGTH = 1165011;      // first length below the minimum
constexpr message_code FACET_FIRST_VALUE = 1165012;       // first value negative
constexpr message_code FACET_SECOND_LENGTH = 1165013;
constexpr message_code FACET_SECOND_VALUE = 1165014;
constexpr message_code FACET_SECOND_SPAN = 1165015;
constexpr message_code FACET_THIRD_VALUE = 1165016;
constexpr message_code FACET_SIDE_LIMIT = 1165017;  // side limit outside 3..100
constexpr message_code FACET_SET_NOT_FOUND = 1167001;
constexpr message_code FACET_SET_EXISTS = 1167002;
constexpr message_code FACET_SET_RESERVED = 1167003;
constexpr message_code FACET_SOURCE_CYCLE = 1167004;
constexpr message_code FACET_KERNEL_ANSWER = 999;  // an answer of the kernel the facets cannot use

constexpr message_code RULE_NOT_A_NAME = 1410001;     // resolve-name met another value
constexpr message_code RULE_GREATER_TYPES = 1410002;  // the six comparisons' type errors
constexpr message_code RULE_GREATER_EQUAL_TYPES = 1410003;
constexpr message_code RULE_LESS_TYPES = 1410004;
constexpr message_code RULE_LESS_EQUAL_TYPES = 1410005;
constexpr message_code RULE_EQUAL_TYPES = 1410006;
constexpr message_code RULE_NOT_EQUAL_TYPES = 1410007;
constexpr message_code RULE_AND_TYPES = 1410008;
constexpr message_code RULE_OR_TYPES = 1410009;
constexpr message_code RULE_NOT_TYPES = 1410010;
constexpr message_code RULE_ARGUMENT_COUNT = 1410011;
constexpr message_code RULE_STACK_FULL = 1410012;
constexpr message_code RULE_REFERENCE_FAILED = 1410013;  // unknown rule, or references too deep
constexpr message_code RULE_ARGUMENT_TYPE = 1415001;
constexpr message_code RULE_NO_GROUP = 1415002;
constexpr message_code RULE_NO_TABLE = 1415003;
constexpr message_code RULE_NO_TEXT = 1415004;
constexpr message_code RULE_TABLE_NOT_KIND_0 = 1415005;
constexpr message_code RULE_TABLE_NOT_KIND_1 = 1415006;
constexpr message_code RULE_NO_FRAME_TABLE = 1415007;
constexpr message_code RULE_NO_DEFAULT_TABLE = 1415008;

// The action lists' codes (facility 1420000).
constexpr message_code ACTION_LIST_FACILITY = 1420000;

constexpr message_code ACTION_LIST_NONE = 1420001;        // a run without a list
constexpr message_code ACTION_KIND_UNKNOWN = 1420002;     // an action text names no action
constexpr message_code ACTION_RESULT_IN_GROUP = 1420003;  // the result is in the group already

// The buffer of a text entity could not be read back from its model's file.
constexpr message_code TEXT_ENTITY_NOT_RESTORED = 1430001;
