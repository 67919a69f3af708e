// The instance list: ids, the exits, and the limits of the code that names an instance and its
// texture layers to the skin.
#include <vector>

#include "fur_build.h"
#include "fur_fixture.h"

namespace {

using FurInstances = FurTest;

TEST_F(FurInstances, IdsCountUpAndStartAgainAfterTheFinalExit) {
    write_fur("x\nhairs 1\n1 0 0 0 0 0 1\n");
    EXPECT_EQ(make_instance(7)->id, 1);
    EXPECT_EQ(make_instance(8)->id, 2);
    EXPECT_EQ(find_fur_instance(2, 0)->key, 8u);
    EXPECT_EQ(find_fur_instance(0, 7)->id, 1);
    EXPECT_EQ(find_fur_instance(3, 0), nullptr);
    EXPECT_EQ(newest_fur_instance()->key, 8u);
    furVol_exit(&hit.state, nullptr);
    EXPECT_EQ(newest_fur_instance(), nullptr);
    EXPECT_EQ(make_instance(9)->id, 1);
}

TEST_F(FurInstances, EachRecordStartsNormalPerRenderThread) {
    fake_host.threads = 3;
    write_fur("x\nhairs 1\n1 0 0 0 0 0 1\n");
    FurInstance* instance = make_instance(7);
    ASSERT_EQ(instance->thread_count, 3);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(instance->thread_records[t].mode, FUR_NORMAL);
        EXPECT_EQ(instance->thread_records[t].opacity, 0);
    }
    EXPECT_EQ(instance->needs_build, 1);
    EXPECT_EQ(fake_host.locks_made, 2);
    // A thread number's low 16 bits pick the record; one beyond the records made has none.
    hit.thread.thread_number = 0x10002;
    EXPECT_EQ(fur_thread_record(instance, &hit.state), &instance->thread_records[2]);
    hit.thread.thread_number = 3;
    EXPECT_EQ(fur_thread_record(instance, &hit.state), nullptr);
}

// The instance's own exit frees it, so a long animation (an init and an exit per frame) keeps
// its ids small, its memory flat and every instance able to name itself to the skin.
TEST_F(FurInstances, InstanceExitsFreeTheirInstancesAndIdsComeBack) {
    write_fur("x\nhairs 2\n1 0 0 0 0 0 1\n2 0 0 0 0 0 1 0 0 2\n");
    for (int frame = 1; frame <= 150; ++frame) {
        FurInstance* a = make_instance(7);
        FurInstance* b = make_instance(8);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->id, 1);
        EXPECT_EQ(b->id, 2);
        hit.state.volume_tag = 7;
        furVol_exit(&hit.state, &block);
        EXPECT_EQ(find_fur_instance(0, 7), nullptr);
        EXPECT_EQ(find_fur_instance(0, 8), b);
        hit.state.volume_tag = 8;
        furVol_exit(&hit.state, &block);
        EXPECT_EQ(newest_fur_instance(), nullptr);
    }
    EXPECT_EQ(fake_host.blocks_allocated, fake_host.blocks_released);
    // A freed id is the next one given, while the newer instances keep theirs.
    make_instance(7), make_instance(8), make_instance(9);
    hit.state.volume_tag = 7;
    furVol_exit(&hit.state, &block);
    EXPECT_EQ(make_instance(10)->id, 1);
}

TEST_F(FurInstances, AHundredthInstanceAtOnceIsRefused) {
    write_fur("x\nhairs 0\n");
    for (Tag key = 1; key <= 99; ++key)
        ASSERT_NE(make_instance(key), nullptr);
    EXPECT_EQ(make_instance(100), nullptr);
    EXPECT_EQ(count_messages("mi_warning: furVol: 100 fur instances at once are more than the 99"),
              1);
}

// Each layer choice is one decimal digit plus 1, the id the last two digits.
TEST_F(FurInstances, ThePackedCodeCarriesLayersAndId) {
    FurVolParams copy{};
    copy.length_texture = 1, copy.density_texture = 2, copy.thickness_texture = 0;
    copy.diffuse_texture = 3, copy.tip_color_texture = 0;
    const int code = fur_packed_code(copy, 7);
    EXPECT_EQ(code, 2314107);
    // Back as the skin reads it.
    const int rest = code % 1000000;
    EXPECT_EQ(code / 1000000 - 1, 1);
    EXPECT_EQ(rest / 100000 - 1, 2);
    EXPECT_EQ(rest % 100000 / 10000 - 1, 0);
    EXPECT_EQ(rest % 10000 / 1000 - 1, 3);
    EXPECT_EQ(rest % 1000 / 100 - 1, 0);
    EXPECT_EQ(rest % 100, 7);
    copy.length_texture = fur_longest_length_layer;
    copy.density_texture = copy.thickness_texture = copy.diffuse_texture = 8;
    copy.tip_color_texture = 8;
    EXPECT_EQ(fur_packed_code(copy, 99), 2146999999);
}

struct RefusedLayer {
    int FurVolParams::*field;
    const char* name;
    int value;    // refused
    int accepted; // the highest that fits
};

const RefusedLayer refused_layers[] = {
    {&FurVolParams::density_texture, "density_texture", 9, 8},
    {&FurVolParams::thickness_texture, "thickness_texture", 10, 8},
    {&FurVolParams::diffuse_texture, "diffuse_texture", 9, 8},
    {&FurVolParams::tip_color_texture, "tip_color_texture", 12, 8},
    {&FurVolParams::length_texture, "length_texture", fur_longest_length_layer + 1,
     fur_longest_length_layer},
};

TEST_F(FurInstances, LayersThatDoNotFitTheCodeAreRefusedAtInit) {
    write_fur("x\nhairs 1\n1 0 0 0 0 0 1\n");
    for (const RefusedLayer& c : refused_layers) {
        SCOPED_TRACE(c.name);
        reset_fake_host();
        FurVolParams kept = block;
        block.*c.field = c.value;
        EXPECT_EQ(make_instance(7), nullptr);
        EXPECT_EQ(count_messages(std::string("mi_warning: furVol: ") + c.name +
                                 " does not fit the skin sample's code"),
                  1);
        block.*c.field = c.accepted;
        EXPECT_NE(make_instance(7), nullptr);
        furVol_exit(&hit.state, nullptr);
        block = kept;
    }
}

} // namespace
