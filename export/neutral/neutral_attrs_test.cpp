// The attribute kinds of neutral entities as the whole front end defines them: one identifier per
// kind. The store keeps the first descriptor used with an identifier and copies elements with its
// size, so two kinds under one identifier would read each other's elements and copy them cut or
// overrun.
#include "export/neutral/neutral_attrs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "export/run/dispatch.h"
#include "export/run/process.h"

namespace {

struct Kind {
    const char* name;
    const attribute_descriptor* descriptor;
};

// Every descriptor that the front end defines.
constexpr Kind FRONT_END_KINDS[] = {
    {"points", &nattr_points},
    {"text", &nattr_text},
    {"flag", &nattr_flag},
    {"params", &nattr_params},
    {"radius", &nattr_radius},
    {"extent_box", &nattr_extent_box},
    {"scale", &nattr_scale},
    {"owned_members", &nattr_owned_members},
    {"place_members", &nattr_place_members},
    {"ints", &nattr_ints},
    {"members", &nattr_members},
    {"text_string", &nattr_text_string},
    {"text_font", &nattr_text_font},
    {"text_record", &nattr_text_record},
    {"annotation", &nattr_annotation},
    {"block_name", &nattr_block_name},
    {"mesh_header", &nattr_mesh_header},
    {"layer_bits", &nattr_layer_bits},
    {"target_refs", &nattr_target_refs},
    {"scale_pair", &nattr_scale_pair},
    {"layer_ref", &nattr_layer_ref},
    {"whole_links", &nattr_whole_links},
    {"main_setting_codes", &nattr_main_setting_codes},
    {"main_setting_reals", &nattr_main_setting_reals},
    {"setting_codes", &nattr_setting_codes},
    {"setting_reals", &nattr_setting_reals},
    {"setting_names", &nattr_setting_names},
    {"pair_record", &nattr_pair_record},
    {"pair_first", &nattr_pair_first},
    {"pair_second", &nattr_pair_second},
    {"model_name_texts", &nattr_model_name_texts},
    {"model_file_kind", &nattr_model_file_kind},
};

TEST(NeutralAttributes, EveryKindHasAnIdentifierOfItsOwn) {
    std::map<std::int32_t, std::string> owner;
    for (const Kind& kind : FRONT_END_KINDS) {
        const std::int32_t id = kind.descriptor->id;
        EXPECT_GE(id, 1) << kind.name;
        EXPECT_LE(id, NEUTRAL_DESCRIPTOR_COUNT) << kind.name;
        EXPECT_GT(kind.descriptor->element_size, 0u) << kind.name;
        const auto [at, added] = owner.emplace(id, kind.name);
        EXPECT_TRUE(added) << kind.name << " has the identifier of " << at->second;
    }
}

}  // namespace
