// Texture placement and the base colour shaders, compiled against one interface generation (the
// build makes one test program per generation). Expected values are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "color_shaders.h"
#include "placement.h"
#include "renderer.h"

namespace {

// What the stand-in texture look-up was last asked.
struct LookUp {
    // Kept across tests because the record is global; a test that checks it has to reset it first.
    int calls = 0;
    Tag texture = 0;
    Vector3 coordinate{};
} last_look_up;

} // namespace

// Stands in for the renderer's texture look-up: the colour names the coordinate it was given.
extern "C" int mi_lookup_color_texture(Color* result, RenderState*, Tag texture, Vector3* at) {
    ++last_look_up.calls;
    last_look_up.texture = texture;
    // Copies the point, since the pointer belongs to the caller.
    last_look_up.coordinate = *at;
    *result = Color{at->x, at->y, at->z, 0.75f};
    // An unusual answer, so that the test can see soft_color pass it on instead of returning a
    // fixed 1.
    return 7;
}

namespace {

// Tiles once over [0, 1] with no matrix: the placement a scene gets by default.
TexturePlacement tiled_once() {
    // Zeroing turns off mirroring, wrapping and swapping, and leaves element 15 of the matrix at
    // 0, which means no matrix.
    TexturePlacement p{};
    p.u_repeat = p.v_repeat = 1;
    p.u_max = p.v_max = 1;
    return p;
}

// The change is applied to a fresh copy, so one case cannot affect another.
TexturePlacement with(const std::function<void(TexturePlacement&)>& change) {
    TexturePlacement p = tiled_once();
    change(p);
    return p;
}

// The identity matrix (element 15 set, so it is applied), changed as asked.
void set_matrix(TexturePlacement& p, std::initializer_list<std::pair<int, float>> elements) {
    // Indices 0, 5, 10 and 15 form the diagonal of the 4 by 4 matrix.
    for (int i = 0; i < 16; ++i)
        p.transform[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // Comes after the identity is filled in, so a listed element replaces the default one.
    for (auto [index, value] : elements)
        p.transform[index] = value;
}

// Lies outside the results expected below, so an output that was not written can be told from one
// that was.
constexpr float untouched = -7;

struct Case {
    const char* what;
    TexturePlacement placement;
    // The third component matters just when a matrix is applied.
    Vector3 coordinate;
    // The expected answer: 1 for an accepted point, 0 for a rejected one. A rejected point may
    // still have its outputs written, as some clamp cases show.
    int result;
    float u, v; // `untouched` where the output must be left as it was
};

const float nan = std::numeric_limits<float>::quiet_NaN();

// The cases follow a point through its steps: moving, matrix, wrapping, range test, then tiling,
// mirroring and scaling into the output range. With three tiles, 0.4 becomes 1.2, which is tile 1
// with fraction 0.2. Mirrored u is then 0.8. The directions differ: u is mirrored in odd tiles, v
// in even ones.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"negative x moves up by 1",
         with([](auto& p) { p.u_min = 2, p.u_max = 4; }),
         {-0.25f, 0.5f, 0},
         1,
         2 + 0.75f * 2,
         0.5f},
        {"clamp mode rejects negative x",
         with([](auto& p) { p.mode = 3; }),
         {-0.25f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"clamp mode: a tiny negative x passes the first test and fails the last",
         with([](auto& p) { p.mode = 3; }),
         {-0.00005f, 0.5f, 0},
         0,
         0,
         0.5f},
        {"a tiny negative x moves up by 1 otherwise",
         tiled_once(),
         {-0.00005f, 0.5f, 0},
         1,
         1 - 0.00005f,
         0.5f},
        {"clamp mode inside", with([](auto& p) { p.mode = 3; }), {0.25f, 0.5f, 0}, 1, 0.25f, 0.5f},
        {"clamp mode keeps a coordinate beyond 1 unwrapped, writes it, fails",
         with([](auto& p) { p.mode = 3; }),
         {1.5f, 0.5f, 0},
         0,
         0.5f,
         0.5f},
        {"u tile 0 of 3 is not mirrored",
         with([](auto& p) { p.u_repeat = 3, p.u_alternate = 1; }),
         {0.2f, 0.5f, 0},
         1,
         0.6f,
         0.5f},
        {"u tile 1 of 3 is mirrored",
         with([](auto& p) { p.u_repeat = 3, p.u_alternate = 1; }),
         {0.4f, 0.5f, 0},
         1,
         0.8f,
         0.5f},
        {"v tile 0 of 3 is mirrored",
         with([](auto& p) { p.v_repeat = 3, p.v_alternate = 1; }),
         {0.5f, 0.2f, 0},
         1,
         0.5f,
         0.4f},
        {"v tile 1 of 3 is not mirrored",
         with([](auto& p) { p.v_repeat = 3, p.v_alternate = 1; }),
         {0.5f, 0.4f, 0},
         1,
         0.5f,
         0.2f},
        {"repeat 0 maps to the low ends",
         with([](auto& p) {
             // Multiplying by 0 leaves tile 0 and fraction 0, so both outputs fall on the minimum
             // of their range.
             p.u_repeat = p.v_repeat = 0, p.u_min = 0.25f, p.u_max = 0.75f, p.v_min = 0.125f,
             p.v_max = 0.625f;
         }),
         {0.3f, 0.7f, 0},
         1,
         0.25f,
         0.125f},
        {"repeat 0 with v mirrored maps v to its high end",
         with([](auto& p) {
             // Tile 0 is even and so mirrored for v: fraction 0 turns into 1 and reaches v_max,
             // 0.625. The u range is still 0 to 1, so u is 0.
             p.u_repeat = p.v_repeat = 0, p.v_alternate = 1, p.v_min = 0.125f, p.v_max = 0.625f;
         }),
         {0.3f, 0.7f, 0},
         1,
         0,
         0.625f},
        {"swap: u comes from v's tiling and takes u's mirroring and range",
         with([](auto& p) { p.swap_uv = 1, p.v_repeat = 3, p.u_alternate = 1, p.u_max = 10; }),
         {0.2f, 0.4f, 0},
         1,
         8,
         0.2f},
        {"a negative repeat truncates toward zero and leaves odd tiles unmirrored",
         with([](auto& p) { p.u_repeat = -3, p.u_alternate = 1; }),
         {0.4f, 0.5f, 0},
         1,
         -0.2f,
         0.5f},
        {"a matrix with element 15 at 0 is ignored",
         with([](auto& p) {
             // Fills the matrix with large values but stops before element 15. If the matrix were
             // applied, the result could not stay at 0.25 and 0.75.
             for (int i = 0; i < 15; ++i)
                 p.transform[i] = 3.0f + i;
         }),
         {0.25f, 0.75f, 0},
         1,
         0.25f,
         0.75f},
        {"the matrix maps rows x, y, z and translates",
         with([](auto& p) {
             // Elements 8 and 9 carry z into x and y, and 12 and 13 translate: x = 0.125 + 0.5 x 1
             // + 0.25 = 0.875 and y = 0.25 + 0.5 x 0.5 + 0.125 = 0.625.
             set_matrix(p, {{8, 1}, {12, 0.25f}, {9, 0.5f}, {13, 0.125f}});
         }),
         {0.125f, 0.25f, 0.5f},
         1,
         0.125f + 0.5f + 0.25f,
         0.25f + 0.25f + 0.125f},
        {"accept all: wrapping adds element 0, not 1",
         with([](auto& p) {
             // The matrix takes -0.25 to -0.5, wrapping adds 2 to give 1.5, and the fraction 0.5
             // is stored.
             p.mode = 5, p.u_wrap = 1, set_matrix(p, {{0, 2}});
         }),
         {-0.25f, 0.5f, 0},
         1,
         0.5f,
         0.5f},
        {"the same point otherwise wraps down to -0.5 and is rejected",
         with([](auto& p) {
             // Outside accept-all mode -0.25 is first moved up to 0.75. The matrix doubles it to
             // 1.5, wrapping takes off 2, and the -0.5 left over fails the range test before
             // anything is written.
             p.u_wrap = 1, set_matrix(p, {{0, 2}});
         }),
         {-0.25f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"v wraps by element 5",
         with([](auto& p) {
             // The matrix halves 2.5 to 1.25, and the wrap takes off element 5, 0.5, which leaves
             // 0.75.
             p.mode = 5, p.v_wrap = 1, set_matrix(p, {{5, 0.5f}});
         }),
         {0.5f, 2.5f, 0},
         1,
         0.5f,
         0.75f},
        {"without a matrix a wrap adds 1",
         with([](auto& p) { p.mode = 5, p.u_wrap = 1; }),
         {-0.25f, 0.5f, 0},
         1,
         0.75f,
         0.5f},
        {"a wrap acts once: -2.5 moves to -1.5, wraps to -0.5, is rejected",
         with([](auto& p) { p.u_wrap = 1, p.v_wrap = 1; }),
         {-2.5f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"a wrap without matrix brings 1.25 down",
         with([](auto& p) { p.v_wrap = 1; }),
         {0.5f, 1.25f, 0},
         1,
         0.5f,
         0.25f},
        {"placed beyond 1 from a coordinate within 1 is rejected",
         with([](auto& p) {
             // 0.75 is doubled to 1.5. The input was within 1, so going past 1 is the matrix's
             // doing and the point is refused.
             set_matrix(p, {{0, 2}});
         }),
         {0.75f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"placed beyond 1 from a coordinate beyond 1 passes",
         with([](auto& p) {
             // 1.25 is doubled to 2.5, but the input was already beyond 1, so the point passes and
             // its fraction 0.5 is kept.
             set_matrix(p, {{0, 2}});
         }),
         {1.25f, 0.5f, 0},
         1,
         0.5f,
         0.5f},
        {"v placed beyond 1 from v within 1 is rejected",
         with([](auto& p) {
             // The same rule for v: 0.5 + 0.75 = 1.25 from an input within 1.
             set_matrix(p, {{13, 0.75f}});
         }),
         {0.5f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"placed below -0.0001 is rejected",
         with([](auto& p) {
             // The translation takes 0.25 to -0.25, and with no wrap set nothing brings it back.
             set_matrix(p, {{12, -0.5f}});
         }),
         {0.25f, 0.5f, 0},
         0,
         untouched,
         untouched},
        {"accept all keeps a negative placed value and takes its fraction",
         with([](auto& p) { p.mode = 5; }),
         {-0.25f, -1.75f, 0},
         1,
         0.75f,
         0.25f},
        // Tile counts beyond the int range stay defined.
        {"clamp mode, a huge coordinate: whole tiles only, failure",
         with([](auto& p) { p.mode = 3, p.u_alternate = 1; }),
         {3e9f, 0.5f, 0},
         0,
         0,
         0.5f},
        {"clamp mode, an odd tile count just below 2^24 is mirrored",
         with([](auto& p) { p.mode = 3, p.u_alternate = 1; }),
         {16777215.0f, 0.5f, 0},
         0,
         1,
         0.5f},
        {"accept all, not a number: counts as no tile",
         with([](auto& p) { p.mode = 5; }),
         {nan, 0.5f, 0},
         1,
         0,
         0.5f},
    };
    return all;
}

TEST(Placement, MapsCoordinatesAsTheBlockSays) {
    for (const Case& c : cases()) {
        // The shader interface takes pointers to non-const data, so it is given copies of the
        // constant case.
        TexturePlacement placement = c.placement;
        Vector3 coordinate = c.coordinate;
        float uv[2] = {untouched, untouched};
        // The state is passed as null: the mapping has to work from the coordinate and the
        // placement alone.
        EXPECT_EQ(mi_remap_parameter(uv, &coordinate, nullptr, &placement), c.result) << c.what;
        EXPECT_FLOAT_EQ(uv[0], c.u) << c.what;
        EXPECT_FLOAT_EQ(uv[1], c.v) << c.what;
    }
}

TEST(Placement, WritesNothingBeyondTwoFloatsAndChangesNoInput) {
    // A repeat and clamp mode together make the mapping compute with the inputs, 0.3 x 4 = 1.2,
    // while the point is still accepted.
    TexturePlacement placement = with([](auto& p) { p.u_repeat = 4, p.mode = 3; });
    const TexturePlacement before = placement;
    Vector3 coordinate{0.3f, 0.6f, 0.9f};
    // The third float lies just behind the two that may be written and would reveal a longer
    // write.
    float out[3] = {0, 0, untouched};
    EXPECT_EQ(mi_remap_parameter(out, &coordinate, nullptr, &placement), 1);
    EXPECT_EQ(out[2], untouched);
    EXPECT_EQ(coordinate.x, 0.3f);
    EXPECT_EQ(coordinate.y, 0.6f);
    EXPECT_EQ(coordinate.z, 0.9f);
    // Compares the whole block byte for byte, so a change to any field shows, not just to the two
    // set above.
    EXPECT_EQ(std::memcmp(&before, &placement, sizeof placement), 0);
}

RenderState state_at(Vector3 texture_coord) {
    RenderState state{};
    state.texture_coord = texture_coord;
    return state;
}

TEST(SoftColor, LooksTheTextureUpAtThePlacedPoint) {
    // With u_repeat 2, 0.375 becomes 0.75 while v stays at 0.25.
    TexturePlacement placement = with([](auto& p) { p.texture = 42, p.u_repeat = 2; });
    RenderState state = state_at({0.375f, 0.25f, 0.9f});
    last_look_up = {};
    Color result{};
    EXPECT_EQ(soft_color(&result, &state, &placement), 7); // what the look-up returned
    EXPECT_EQ(last_look_up.calls, 1);
    EXPECT_EQ(last_look_up.texture, 42u);
    EXPECT_FLOAT_EQ(last_look_up.coordinate.x, 0.75f);
    EXPECT_FLOAT_EQ(last_look_up.coordinate.y, 0.25f);
    // The state's z of 0.9 must not reach the look-up, which gets 0.
    EXPECT_EQ(last_look_up.coordinate.z, 0);
    EXPECT_FLOAT_EQ(result.r, 0.75f);
    EXPECT_FLOAT_EQ(result.a, 0.75f);
}

TEST(SoftColor, StoresBlackWithAlphaZeroWhenThePointIsOutside) {
    TexturePlacement placement = with([](auto& p) { p.mode = 3; });
    // Clamp mode rejects the negative x, so there is no point at which to look up the texture.
    RenderState state = state_at({-0.25f, 0.5f, 0});
    last_look_up = {};
    // Starts white so that the clearing to black is visible.
    Color result{1, 1, 1, 1};
    EXPECT_EQ(soft_color(&result, &state, &placement), 0);
    EXPECT_EQ(last_look_up.calls, 0);
    EXPECT_EQ(result.r, 0);
    EXPECT_EQ(result.g, 0);
    EXPECT_EQ(result.b, 0);
    EXPECT_EQ(result.a, 0);
}

// Values are passed through without clamping, so 3.5 stays 3.5 in blue.
TEST(VertexColor, IsTheTextureCoordinateWithAlphaOne) {
    RenderState state = state_at({0.1f, 0.2f, 3.5f});
    Color result{};
    EXPECT_EQ(soft_vertex_color(&result, &state, nullptr), 1);
    EXPECT_EQ(result.r, 0.1f);
    EXPECT_EQ(result.g, 0.2f);
    EXPECT_EQ(result.b, 3.5f);
    EXPECT_EQ(result.a, 1);
}

// x = 4660 = 0x1234: r from 0x34, alpha from 0x12; 255.9 truncates to 255; -1 is 0xff...ff.
TEST(VertexColor, UnpacksBytesFromTheWholeParts) {
    RenderState state = state_at({4660.0f, 255.9f, -1.0f});
    Color result{};
    EXPECT_EQ(soft_vertex_color_alpha(&result, &state, nullptr), 1);
    EXPECT_FLOAT_EQ(result.r, 0x34 / 255.0f);
    EXPECT_FLOAT_EQ(result.g, 1);
    EXPECT_FLOAT_EQ(result.b, 1);
    EXPECT_FLOAT_EQ(result.a, 0x12 / 255.0f);
}

TEST(VertexColor, TakesAlphaFromTheSpaceAfterTheNamedOne) {
    // The first two spaces hold 9 and 7, so reading the wrong one would give a different alpha.
    Vector3 spaces[3] = {{9, 9, 9}, {7, 7, 7}, {384.6f, 0, 0}}; // 384 = 0x180: byte 0x80
    RenderState state = state_at({4660.0f, 255.9f, -1.0f});
    state.texture_spaces = spaces;
    // Names space 1, and alpha therefore comes from the x of space 2.
    SoftVertexColorAlpha2Params params{1};
    Color result{};
    EXPECT_EQ(soft_vertex_color_alpha2(&result, &state, &params), 1);
    EXPECT_FLOAT_EQ(result.r, 0x34 / 255.0f);
    EXPECT_FLOAT_EQ(result.g, 1);
    EXPECT_FLOAT_EQ(result.b, 1);
    // 0x80 also replaces the 0x12 that the state's own coordinate would give.
    EXPECT_FLOAT_EQ(result.a, 0x80 / 255.0f);
}

TEST(VertexColor, RefusesAMissingSpaceListOrAnIndexBeforeIt) {
    RenderState state = state_at({4660.0f, 0, 0});
    Color result{};
    SoftVertexColorAlpha2Params params{0};
    EXPECT_EQ(soft_vertex_color_alpha2(&result, &state, &params), 1);
    // With no list of spaces alpha is 0, but the shader still answers 1.
    EXPECT_EQ(result.a, 0);
    // Reading this entry would give alpha 1, so the 0 expected below shows that it was not used.
    Vector3 spaces[1] = {{255, 0, 0}};
    state.texture_spaces = spaces;
    // The space after -2 is -1, which lies before the start of the list.
    params.alpha_space = -2;
    EXPECT_EQ(soft_vertex_color_alpha2(&result, &state, &params), 1);
    EXPECT_EQ(result.a, 0);
    // The refusal concerns alpha alone; the colour is still unpacked from the state.
    EXPECT_FLOAT_EQ(result.r, 0x34 / 255.0f);
}

TEST(ColorShaders, VersionsAreOne) {
    EXPECT_EQ(soft_color_version(), 1);
    EXPECT_EQ(soft_vertex_color_version(), 1);
    EXPECT_EQ(soft_vertex_color_alpha_version(), 1);
}

} // namespace
