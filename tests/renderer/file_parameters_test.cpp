// File parameters, in the generation this file is compiled for (it is built once per
// generation): a relative name is taken from the scene file's folder, so that the scene renders
// the same from any working directory; a name that finds no file reaches the shader as written
// (the shader maps it or says what it cannot open); what exists and is no file is refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "accessors.h"
#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;

namespace {

struct ReaderParameters {
    StringParameter file;
};
std::string opened;

void reader_init(RenderState* state, ReaderParameters* p, int* request) {
    if (!p) {
        *request = 1;
        return;
    }
    const char* name = string_parameter(state, p->file);
    if (FILE* f = name ? std::fopen(name, "r") : nullptr) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, f)) opened += line;
        std::fclose(f);
    }
}
int reader(Color* result, RenderState*, void*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}

class FileParameters : public ::testing::Test {
  protected:
    void SetUp() override {
        opened.clear();
        folder = std::filesystem::temp_directory_path() /
                 ("file_parameters_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "scene" / "data");
        std::ofstream(folder / "scene" / "data" / "hair.3.kxh") << "strands\n";
        start = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(start);
        std::filesystem::remove_all(folder);
    }
    // A scene file in folder/scene whose two readers name the given files.
    void write_scene(const std::string& first, const std::string& second) {
        std::ofstream(folder / "scene" / "files.json")
            << R"({"generation": ")" << test_support::generation << R"(",
              "shaders": {"a": {"shader": "reader", "params": {"file": ")"
            << first << R"("}},
                          "b": {"shader": "reader", "params": {"file": ")"
            << second << R"("}}}})";
    }
    static void provide(Session& session) {
        session.provide_shader(
            "reader", provided(reader, R"({"parameters": [{"name": "file", "type": "file"}]})",
                               reinterpret_cast<void*>(reader_init)));
    }
    std::filesystem::path folder, start;
};

} // namespace

TEST_F(FileParameters, RelativeNamesAreTakenFromTheScenesFolder) {
    write_scene("data/hair.3.kxh", "data/hair"); // a file, and a base name a shader completes
    std::filesystem::current_path(folder / "scene");
    const Scene scene = load_scene_file("files.json"); // relative to where we stand now
    Session session;
    provide(session);
    session.load(scene);
    std::filesystem::current_path("/"); // the shaders open their files from elsewhere
    session.init();
    const std::filesystem::path expected = std::filesystem::canonical(folder) / "scene" / "data";
    auto text_of = [&](const char* instance) {
        RenderState state{};
        auto* p = static_cast<ReaderParameters*>(session.parameters(instance));
        return std::string(string_parameter(&state, p->file));
    };
    EXPECT_EQ(std::filesystem::weakly_canonical(text_of("a")), expected / "hair.3.kxh");
    EXPECT_EQ(std::filesystem::weakly_canonical(text_of("b")), expected / "hair");
    EXPECT_EQ(opened, "strands\n"); // the first one opened, from "/"
    session.exit();
}

TEST_F(FileParameters, ANameThatFindsNoFileReachesTheShader) {
    write_scene("data/hare", "/net/projects/fur/cat"); // a mistake, and a path of another machine
    Session session;
    provide(session);
    session.load(load_scene_file(folder / "scene" / "files.json"));
    session.init();
    auto text_of = [&](const char* instance) {
        RenderState state{};
        auto* p = static_cast<ReaderParameters*>(session.parameters(instance));
        return std::string(string_parameter(&state, p->file));
    };
    EXPECT_EQ(std::filesystem::path(text_of("a")),
              std::filesystem::absolute(folder / "scene" / "data" / "hare").lexically_normal());
    EXPECT_EQ(text_of("b"), "/net/projects/fur/cat");
    EXPECT_EQ(opened, "");
    session.exit();
}

TEST_F(FileParameters, WhatExistsAndIsNoFileIsRefusedAtLoad) {
    ASSERT_EQ(mkfifo((folder / "scene" / "data" / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"data", "/scene/data\" is a folder, not a file"},
        {"data/pipe", "/scene/data/pipe\" is not a regular file"},
        {"/dev/zero", "\"/dev/zero\" is a device, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_scene("data/hair.3.kxh", c.name);
        const std::filesystem::path file = folder / "scene" / "files.json";
        Session session;
        provide(session);
        try {
            session.load(load_scene_file(file));
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            const std::string message = e.what();
            // The scene file first, then the instance and parameter.
            EXPECT_EQ(
                message.rfind(file.string() + ": shader instance \"b\" parameter \"file\": \"", 0),
                0u)
                << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}
