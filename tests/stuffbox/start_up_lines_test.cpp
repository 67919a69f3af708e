// The start-up line of each of Stuffbox's later materials and whether it asks for an init per
// instance.
#include <gtest/gtest.h>

#include <string>

#include "KX_BackFace.h"
#include "KX_SetaMat.h"
#include "KX_TirolMat.h"
#include "KX_Wire.h"
#include "fake_host.h"

extern "C" {
void SetaMat_init(RenderState* state, SetaMatParams* params, int* request);
void TirolMat_init(RenderState* state, TirolMatParams* params, int* request);
void TwoSides_init(RenderState* state, TwoSidesParams* params, int* request);
void KX_Wire_init(RenderState* state, WireParams* params, int* request);
}

namespace {

TEST(StuffboxMaterials, StartUpLines) {
    const struct {
        // The four inits take different params types, so captureless lambdas, which convert to
        // plain function pointers, give them one signature. State and params are both null here.
        void (*init)(int* request);
        const char* line;
        // Expected value of the request flag, 1 for KX_Wire alone.
        int request;
    } cases[] = {
        {[](int* r) { SetaMat_init(nullptr, nullptr, r); },
         "Name: KX_SetaMat, Module: MATERIAL_SHADERS, Version: 1.00\n", 0},
        {[](int* r) { TirolMat_init(nullptr, nullptr, r); },
         "Name: KX_TirolMat, Module: MATERIAL_SHADERS, Version: 1.01\n", 0},
        {[](int* r) { TwoSides_init(nullptr, nullptr, r); },
         "Name: KX_BackFace, Module: MATERIAL_SHADERS, Version: 2.00\n", 0},
        {[](int* r) { KX_Wire_init(nullptr, nullptr, r); },
         "Name: KX_Wire, Module: MATERIAL_SHADERS, Version: 1.01\n", 1},
    };
    for (const auto& c : cases) {
        // Messages left from the previous case would break the size check of 1 below.
        reset_fake_host();
        // Starting from 0, a row expecting 0 also passes if the init never writes the flag.
        int request = 0;
        c.init(&request);
        EXPECT_EQ(request, c.request) << c.line;
        // ASSERT rather than EXPECT, because back() on an empty list is undefined; a failure also
        // skips the remaining cases.
        ASSERT_EQ(fake_host_messages().size(), 1u);
        EXPECT_EQ(fake_host_messages().back(), std::string("mi_info: ") + c.line);
    }
}

} // namespace
