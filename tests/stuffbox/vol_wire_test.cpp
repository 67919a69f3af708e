// VolWire on the fake host: the content test in the container's object space and lattice units,
// the records of the instance set-up on every thread, all or none when memory runs out, and the
// shader exit freeing everything.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vol_wire_records.h"
#include "shading_fixtures.h"

extern "C" {
int VolWireMat(Color* result, RenderState* state, VolWireParams* params);
void VolWireMat_init(RenderState* state, VolWireParams* params, int* request);
void VolWireMat_exit(RenderState* state, VolWireParams* params);
}

namespace {

class VolWireTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        hit.state.instance_tag = 40;
        params.rods_z = 1;
        params.cell_x = params.cell_y = params.cell_z = 0.5f;
        params.thickness_x = params.thickness_y = params.thickness_z = 0.5f; // radius 0.5 cells
    }
    void TearDown() override { VolWireMat_exit(&hit.state, nullptr); }

    void start(int threads) {
        fake_host.threads = threads;
        int request = 0;
        VolWireMat_init(&hit.state, nullptr, &request);
        EXPECT_EQ(request, 1);
    }
    int records_of(Tag instance) {
        int n = 0;
        for (int t = 0; t < VolWire::thread_count(); ++t) {
            for (VolWire::Record* r = VolWire::thread_list(t); r; r = r->next)
                n += r->instance_tag == instance ? 1 : 0;
        }
        return n;
    }
    Hit hit;
    VolWireParams params{};
};

TEST_F(VolWireTest, ARecordForEveryThreadOncePerInstance) {
    start(3);
    VolWireMat_init(&hit.state, &params, nullptr);
    VolWireMat_init(&hit.state, &params, nullptr); // the same instance again: nothing more
    EXPECT_EQ(records_of(40), 3);
    const VolWire::Record* record = VolWire::thread_list(2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->content, VolWire::thread_list(0)->content); // one lattice, shared
    EXPECT_EQ(record->content->cell_x, 0.5f);
    EXPECT_EQ(record->content->radius_x, 0.5f);
    EXPECT_EQ(record->content->max_hits, 8 + 5);
    EXPECT_EQ(record->ior_to, 1);
    EXPECT_EQ(record->material, nullptr);
    hit.state.instance_tag = 41;
    VolWireMat_init(&hit.state, &params, nullptr);
    EXPECT_EQ(records_of(41), 3);
    EXPECT_EQ(fake_host.live_blocks, 1 + 2 * (1 + 3));

    VolWireMat_exit(&hit.state, &params); // an instance exit frees nothing
    EXPECT_EQ(fake_host.live_blocks, 9);
    VolWireMat_exit(&hit.state, nullptr);
    EXPECT_EQ(fake_host.live_blocks, 0);
    EXPECT_EQ(fake_host_messages().front(),
              "mi_info: Name: KX_VolWire, Module: MATERIAL_SHADERS, Version: 1.12\n");
}

TEST_F(VolWireTest, NoMemoryPartWayLeavesNoThreadWithARecord) {
    start(4);
    // Blocks: the heads, then the lattice and one record per thread; the third record fails.
    for (const int failing : {1, 4}) {
        VolWireMat_exit(&hit.state, nullptr);
        reset_fake_host();
        fake_host.threads = 4;
        VolWireMat_init(&hit.state, nullptr, nullptr);
        fake_host.allocation_to_fail = failing;
        VolWireMat_init(&hit.state, &params, nullptr);
        SCOPED_TRACE(failing);
        EXPECT_EQ(records_of(40), 0);
        EXPECT_EQ(fake_host.live_blocks, 1); // the heads alone
        ASSERT_EQ(fake_host_messages().size(), 2u);
        EXPECT_EQ(fake_host_messages().back().rfind("mi_error: VolWireMat: no memory for the ", 0),
                  0u);

        // The instance renders as its base material, fully transparent, on a copy.
        MaterialBlock material;
        material.fixed.mode = 0;
        material.fixed.diffuse = {0.9f, 0.3f, 0.1f, 1};
        material.fixed.reflectivity = 0.5f;
        params.material = *material.build();
        fake_host.traced = {0.25f, 0.5f, 0.75f, 1};
        Color result;
        EXPECT_EQ(VolWireMat(&result, &hit.state, &params), 1);
        EXPECT_RGBA(result, 0.25f, 0.5f, 0.75f, 1);
        EXPECT_EQ(params.material.transparency, 0);
        EXPECT_EQ(params.material.reflectivity, 0.5f);

        // A later set-up with memory makes all of them.
        fake_host.allocation_to_fail = -1;
        VolWireMat_init(&hit.state, &params, nullptr);
        EXPECT_EQ(records_of(40), 4);
    }
}

class LatticeHitTest : public VolWireTest {
  protected:
    void SetUp() override {
        VolWireTest::SetUp();
        start(1);
        VolWireMat_init(&hit.state, &params, nullptr);
        record = VolWire::thread_list(0);
        ASSERT_NE(record, nullptr);
        record->entry_normal = {0, 0, 2};
        fake_host.object_offset = {0.5f, 0, 0}; // object space lies 0.5 along x
    }
    int segment(Vector3 p0, Vector3 p1, int near_flag = 0) {
        return lattice_segment_hit(&hit.state, p0, p1, record->content, &normal, &point, record,
                                   near_flag);
    }
    VolWire::Record* record = nullptr;
    Vector3 normal{}, point{};
};

TEST_F(LatticeHitTest, RodSurfaceInObjectSpace) {
    // Lattice x from -1.5 to 1.5 at lattice y = 0.1: the z rod at lattice x = -1 (object x -0.5,
    // internal x -1) is met where (x + 1)^2 + 0.01 = 0.25.
    ASSERT_EQ(segment({-1.25f, 0.05f, 0}, {0.25f, 0.05f, 0}), 1);
    const float offset = -std::sqrt(0.24f); // from the rod's axis, lattice units
    EXPECT_NEAR(point.x, 0.5f * (offset - 1) - 0.5f, 1e-4);
    EXPECT_NEAR(point.y, 0.05f, 1e-6);
    EXPECT_NEAR(point.z, 0, 1e-6);
    EXPECT_NEAR(length(normal), 1, 1e-5);
    EXPECT_NEAR(normal.x, offset / 0.5f, 1e-3);
    EXPECT_NEAR(normal.y, 0.1f / 0.5f, 1e-3);
    EXPECT_EQ(normal.z, 0);
    EXPECT_EQ(record->hit_kind, 0);
}

TEST_F(LatticeHitTest, InsideARodTheEntryNormal) {
    const struct {
        int depth, near_flag;
        Vector3 p0, p1, point;
        int found;
    } cases[] = {
        {0, 0, {-0.5f, 0, 0}, {0.5f, 0.1f, 0}, {-0.5f, 0, 0}, 1},   // near side: the start
        {1, 1, {-0.5f, 0, 0}, {0.5f, 0.1f, 0}, {-0.5f, 0, 0}, 1},   // forced near side
        {1, 0, {-0.75f, 0.225f, 0}, {-0.5f, 0, 0}, {-0.5f, 0, 0}, 1}, // far side: the end
        {1, 0, {-0.5f, 0, -1}, {-0.5f, 0, 1}, {}, 0},              // along the rod: never
    };
    for (const auto& c : cases) {
        record->depth = c.depth;
        record->hit_kind = -1;
        point = normal = {9, 9, 9};
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.near_flag << " " << c.p0.x);
        ASSERT_EQ(segment(c.p0, c.p1, c.near_flag), c.found);
        if (!c.found) continue;
        EXPECT_VEC(point, c.point.x, c.point.y, c.point.z);
        EXPECT_VEC(normal, 0, 0, 1);
        EXPECT_EQ(record->hit_kind, 1);
    }
    record->depth = 0;
}

} // namespace
