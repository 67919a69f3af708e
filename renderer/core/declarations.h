// Parameter declarations (declarations/<library>.json) and the parameter blocks laid out from
// them, per interface generation.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "basic_types.h"
#include "scene.h"

namespace stand_in {

struct DeclaredType;
using TypePointer = std::shared_ptr<const DeclaredType>;

struct DeclaredField {
    std::string name;
    TypePointer type;
    nlohmann::json default_value; // null: zero
    size_t offset = 0;
};

struct DeclaredType {
    enum Kind {
        integer,
        scalar,
        boolean,
        color,
        vector,
        transform,
        tag,
        shader,
        texture,
        light,
        string,
        file,    // a string naming a file the shader reads
        pointer, // a slot an init fills with an address; null at load
        array,
        record
    };
    Kind kind = integer;
    std::string name;                  // as declared ("color", "placement", ...)
    TypePointer element;               // array
    std::vector<DeclaredField> fields; // record
    size_t size = 0, alignment = 1;    // in a block of this generation
    size_t storage_offset = 0;         // array: where the in-place slot or pointer sits
    int32_t maximum = INT32_MAX;       // integer: the declared cap ("maximum")
    bool flag = false;                 // integer: an on/off switch ("flag"), true and false too
};

// The slots a shader may fill ("kinds" in the declarations), as the scene names them.
inline constexpr const char* shader_kinds[] = {"material",     "shadow", "photon", "volume",
                                               "texture",      "light",  "lens",   "environment",
                                               "displacement", "output"};

struct ShaderDeclaration {
    std::string name;
    std::vector<std::string> kinds; // of shader_kinds, as declared
    std::vector<DeclaredField> parameters;
    size_t block_size = 0, alignment = 4; // the fixed part, as sizeof the shader's C struct
    const DeclaredField* parameter(const std::string& parameter_name) const;
    bool serves(const std::string& kind) const;
    std::string kind_names() const; // "material and shadow"
};

// One declarations file, laid out for one generation.
class Declarations {
  public:
    // Records not in the file are looked up in structs.json in the file's own folder, then in
    // the given folders. Throws SceneError on a malformed file and on a file that states
    // another generation.
    static Declarations load(const std::filesystem::path& file, Generation generation,
                             const std::vector<std::filesystem::path>& struct_folders = {});
    static Declarations parse(const nlohmann::json& document, const std::string& where,
                              Generation generation, const nlohmann::json& shared_structs);
    // The generation a declarations file states; SceneError when it states none.
    static Generation file_generation(const std::filesystem::path& file);
    const ShaderDeclaration* shader(const std::string& name) const;
    Generation generation() const { return generation_; }

  private:
    Generation generation_ = Generation::newer;
    std::map<std::string, ShaderDeclaration> shaders_;
};

// What the block filler needs from the scene: tags for names.
class NameResolver {
  public:
    virtual ~NameResolver() = default;
    // kind is "shader", "texture", "light" or "tag"; 0 and a message when unknown.
    virtual Tag tag_for(const std::string& kind, const std::string& name, std::string& error) = 0;
    // Older generation: a database item holding the text.
    virtual Tag string_tag(const std::string& text) = 0;
    // The file a parameter of type file names, as the shader is to open it; empty and a message
    // when there is none.
    virtual std::string file_path(const std::string& given, std::string& error) {
        (void)error;
        return given;
    }
};

// A parameter attached to another shader instance (older generation).
struct Attachment {
    size_t offset = 0, size = 0; // of the parameter in the block
    Tag shader = 0;
    TypePointer type;
};

// A filled parameter block: stays in place and writable for its whole life.
class ParameterBlock {
  public:
    void* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    int attachment_offset() const { return attachment_offset_; }
    const std::vector<Attachment>& attachments() const { return attachments_; }

  private:
    friend class BlockFiller;
    friend std::unique_ptr<ParameterBlock> fill_block(const ShaderDeclaration&,
                                                      const nlohmann::json&, Generation,
                                                      NameResolver&, const std::string&);
    std::unique_ptr<std::max_align_t[]> bytes_;
    size_t size_ = 0;
    int attachment_offset_ = 0;
    std::vector<Attachment> attachments_;
    std::deque<std::string> strings_; // newer: the characters string parameters point to
};

// Lays out and fills a block from the scene's params; SceneError names the instance and
// parameter on a wrong name or value.
std::unique_ptr<ParameterBlock> fill_block(const ShaderDeclaration& declaration,
                                           const nlohmann::json& params, Generation generation,
                                           NameResolver& resolver, const std::string& where);

// For tests that compare a C struct with its declaration.
struct DeclaredLayout {
    struct Entry {
        std::string name;
        size_t offset, size;
        nlohmann::json default_value;
    };
    std::vector<Entry> parameters;
    size_t block_size = 0;
    std::vector<std::string> kinds; // a shader's; empty for a record
    const Entry& operator[](const std::string& name) const;
};
DeclaredLayout declared_layout(const std::filesystem::path& file, const std::string& shader,
                               Generation generation);
// A record of the project's structs.json ("placement", "material", ...): its fields and size.
DeclaredLayout declared_record_layout(const std::string& record, Generation generation);

// The project's declarations folder (source tree), and its shared records (structs.json).
std::filesystem::path project_declarations_folder();
nlohmann::json project_structs();

} // namespace stand_in
