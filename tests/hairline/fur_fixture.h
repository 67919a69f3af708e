// Fur instances made as the renderer makes them: a fur file in a folder of the test's own, the
// shader init, then furVol's instance init with a block and a state in that fur's volume.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "fur_records.h"
#include "shading_fixtures.h"

extern "C" void furVol_init(RenderState* state, FurVolParams* params, int* init_request);
extern "C" void furVol_exit(RenderState* state, FurVolParams* params);
extern "C" int furVol(Color* result, RenderState* state, FurVolParams* params);

// Answers sampling rays as a skin would: the instance and this thread's record from the code.
struct SkinAnswer {
    Color ambience = {1, 1, 1, 1};
    Color slot = {1, 1, 1, 1};
    int slot_index = -1;
    std::vector<int> codes;
    std::vector<RenderState> states;

    void install() {
        fake_host.reflection_scene = [this](Color*, RenderState* state, Vector3*) {
            codes.push_back(state->user_word);
            states.push_back(*state);
            FurInstance* instance = find_fur_instance(state->user_word % 100, 0);
            FurThreadRecord* record = instance ? fur_thread_record(instance, state) : nullptr;
            if (!record || record->mode != FUR_SAMPLING) return 0;
            record->skin_ambience = ambience;
            if (slot_index >= 0) record->texture_slots[slot_index] = slot;
            return 1;
        };
    }
};

class FurTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_fake_host();
        folder = std::filesystem::temp_directory_path() /
                 ("fur_test_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        block.grid_resolution = 4;
        block.root_radius = 0.01f;
        block.tip_radius = 0.005f;
        block.profile_exponent = 1;
        block.use_frame = 1;
        block.frame = 1;
        file_name = (folder / "fur.1.kxh").string();
        block.fur_file = file_name.c_str();
        hit.camera.frame_number = 1;
    }
    void TearDown() override {
        furVol_exit(&hit.state, nullptr);
        std::filesystem::remove_all(folder);
    }

    // The fur file of frame 1 and its path.
    std::string write_fur(const std::string& text) {
        const std::string path = (folder / "fur.1.kxh").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The instance init for the fur of volume `key`, and the instance it made (or none).
    FurInstance* make_instance(Tag key) {
        int request = 0;
        furVol_init(&hit.state, nullptr, &request);
        hit.state.volume_tag = key;
        furVol_init(&hit.state, &block, &request);
        return find_fur_instance(0, key);
    }

    std::filesystem::path folder;
    std::string file_name;
    FurVolParams block{};
    Hit hit;
};

// Messages of the fake host that begin with the given text.
inline int count_messages(const std::string& start) {
    int n = 0;
    for (const std::string& m : fake_host_messages())
        if (m.rfind(start, 0) == 0) ++n;
    return n;
}
