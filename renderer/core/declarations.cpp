/*
 * Turns declaration files into byte layouts for shader parameters, then fills parameter blocks
 * from a scene's values. Declarations::load reads a file and the structs it may use, and parse has
 * one TypeBuilder resolve type names and lay fields out for a generation. fill_block runs
 * BlockFiller twice over the same values, first to measure the lists that follow the fixed part,
 * then to write into zeroed memory. The generations store strings and arrays differently, so a
 * layout must be built and filled for the same one. Bad input is reported through fail as a
 * SceneError that names the place.
 */
#include "declarations.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include "scene_values.h"

namespace stand_in {

using nlohmann::json;

namespace {

// Rounds up to a multiple of alignment by division, so alignment need not be a power of two but
// must not be 0: 13 by 4 gives 16, and 16 stays 16.
size_t align_up(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SceneError(where + ": " + what);
}

json read_json(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw SceneError(file.string() + ": cannot open the declarations file");
    try {
        // The parser's own error type stops here: callers get a SceneError with the file's name in
        // front of the parser's message.
        return json::parse(in);
    } catch (const json::parse_error& e) {
        throw SceneError(file.string() + ": " + e.what());
    }
}

struct Scalar {
    const char* name;
    DeclaredType::Kind kind;
    size_t size, alignment;
};
// Colours, vectors and transforms are runs of floats and need only 4-byte alignment, so a colour
// after an integer sits at offset 4, not 16. For tag, shader, texture and light the name does a
// second job: write passes it to the resolver as the kind of thing to look up.
const Scalar scalars[] = {
    {"integer", DeclaredType::integer, 4, 4}, {"scalar", DeclaredType::scalar, 4, 4},
    {"boolean", DeclaredType::boolean, 4, 4}, {"color", DeclaredType::color, 16, 4},
    {"vector", DeclaredType::vector, 12, 4},  {"transform", DeclaredType::transform, 64, 4},
    {"tag", DeclaredType::tag, 4, 4},         {"shader", DeclaredType::shader, 4, 4},
    {"texture", DeclaredType::texture, 4, 4}, {"light", DeclaredType::light, 4, 4},
};

// Builds types for one generation, looking records up in the file and the shared structs.
class TypeBuilder {
  public:
    TypeBuilder(const json& own, const json& shared, Generation generation)
        : own_(own), shared_(shared), generation_(generation) {}

    // Reads one field and resolves its type, leaving the offset for lay_out to set. "array" is
    // handled here and not in named, so an array's element cannot itself be "array"; lists within
    // lists need a record in between.
    DeclaredField field(const json& declaration, const std::string& where) {
        if (!declaration.is_object() || !declaration.contains("name") ||
            !declaration["name"].is_string() || !declaration.contains("type") ||
            !declaration["type"].is_string())
            fail(where, "each field needs a \"name\" and a \"type\"");
        DeclaredField f;
        f.name = declaration["name"].get<std::string>();
        const std::string type = declaration["type"].get<std::string>();
        if (type == "array") {
            if (!declaration.contains("element") || !declaration["element"].is_string())
                fail(where + "." + f.name, "an array needs an \"element\" type");
            f.type = array(named(declaration["element"].get<std::string>(), where + "." + f.name));
        } else {
            f.type = named(type, where + "." + f.name);
        }
        if (declaration.contains("default")) f.default_value = declaration["default"];
        if (declaration.contains("maximum")) {
            // A cap the renderer applies at load, where a count drives the work of each call.
            if (f.type->kind != DeclaredType::integer ||
                !declaration["maximum"].is_number_integer())
                fail(where + "." + f.name, "\"maximum\" is an integer, for an integer field");
            // The cap goes on a copy of the type, and the flag below copies that copy, so a field
            // may carry both.
            auto capped = std::make_shared<DeclaredType>(*f.type);
            capped->maximum = static_cast<int32_t>(
                whole_number(declaration["maximum"], where + "." + f.name, INT32_MIN, INT32_MAX));
            f.type = capped;
        }
        if (declaration.contains("flag")) {
            // An integer the shader reads as on (non-zero) or off: a scene may write true or false.
            if (f.type->kind != DeclaredType::integer || declaration["flag"] != true)
                fail(where + "." + f.name, "\"flag\" is true, for an integer field");
            auto flag = std::make_shared<DeclaredType>(*f.type);
            flag->flag = true;
            f.type = flag;
        }
        return f;
    }

    // {"include": "record"} in a parameter list: the record's fields as parameters of their own.
    std::vector<DeclaredField> included(const json& declaration, const std::string& where) {
        if (declaration.size() != 1 || !declaration["include"].is_string())
            fail(where, "expected {\"include\": \"record\"}");
        // The fields come with offsets counted from the record's start; parse replaces these when
        // it lays out the whole parameter list.
        return record(declaration["include"].get<std::string>(), where)->fields;
    }

    TypePointer named_record(const std::string& type, const std::string& where) {
        return record(type, where);
    }

    // Lays fields out with C rules; returns size and alignment.
    std::pair<size_t, size_t> lay_out(std::vector<DeclaredField>& fields) {
        // With 8-byte pointers, an integer, a colour and a pointer land at 0, 4 and 24 (20 rounded
        // up), giving size 32 and alignment 8. The size is rounded up to the widest alignment so
        // that records can follow one another in an array. No fields give size 0 and alignment 1.
        size_t offset = 0, alignment = 1;
        for (DeclaredField& f : fields) {
            offset = align_up(offset, f.type->alignment);
            f.offset = offset;
            offset += f.type->size;
            alignment = std::max(alignment, f.type->alignment);
        }
        return {align_up(offset, alignment), alignment};
    }

  private:
    // Built-in names are tried before records, so a record named like one of them cannot be
    // reached as a field's type.
    TypePointer named(const std::string& type, const std::string& where) {
        for (const Scalar& s : scalars)
            if (type == s.name) {
                auto t = std::make_shared<DeclaredType>();
                t->kind = s.kind;
                t->name = type;
                t->size = s.size;
                t->alignment = s.alignment;
                return t;
            }
        if (type == "string" || type == "file") {
            auto t = std::make_shared<DeclaredType>();
            t->kind = type == "file" ? DeclaredType::file : DeclaredType::string;
            t->name = type;
            // The older generation keeps a string as a 4-byte tag, the newer one as a pointer to
            // its characters; write stores the matching form.
            t->size = t->alignment = generation_ == Generation::older ? 4 : sizeof(const char*);
            return t;
        }
        if (type == "pointer") {
            auto t = std::make_shared<DeclaredType>();
            t->kind = DeclaredType::pointer;
            t->name = type;
            t->size = t->alignment = sizeof(void*);
            return t;
        }
        return record(type, where);
    }

    // The newer form has one size whatever the element: storage at 8 and 16 bytes in all with
    // 8-byte pointers. The older form holds one element in place, so its size follows the element:
    // an array of colours has storage at 8 and takes 24 bytes.
    TypePointer array(TypePointer element) {
        auto t = std::make_shared<DeclaredType>();
        t->kind = DeclaredType::array;
        t->name = "array of " + element->name;
        t->element = element;
        if (generation_ == Generation::older) {
            // {int start; int count; T storage[1];}
            t->storage_offset = align_up(8, element->alignment);
            t->alignment = std::max<size_t>(4, element->alignment);
            t->size = align_up(t->storage_offset + element->size, t->alignment);
        } else {
            // {int start; int count; T* storage;}
            t->storage_offset = align_up(8, alignof(void*));
            t->alignment = alignof(void*);
            t->size = align_up(t->storage_offset + sizeof(void*), t->alignment);
        }
        return t;
    }

    // The file's own structs win over the shared ones, and among those "common" wins over the
    // generation's section. The look-up goes by name alone, so a record in the shared structs that
    // names another also gets the file's own version of it.
    const json* find_record(const std::string& type) const {
        if (own_.is_object() && own_.contains(type)) return &own_[type];
        const char* sections[] = {"common", generation_name(generation_)};
        for (const char* section : sections)
            if (shared_.is_object() && shared_.contains(section) && shared_[section].contains(type))
                return &shared_[section][type];
        return nullptr;
    }

    // Builds a record on first use and returns the same type from then on. Fields are resolved
    // recursively, so records may be declared in any order.
    TypePointer record(const std::string& type, const std::string& where) {
        auto known = records_.find(type);
        if (known != records_.end()) return known->second;
        const json* declaration = find_record(type);
        if (!declaration || !declaration->is_array()) fail(where, "unknown type \"" + type + "\"");
        // building_ holds the records whose fields are being resolved right now. Meeting one again
        // means a cycle, which would otherwise recurse without end; an array of the record within
        // itself counts too, since the element type is built first.
        if (!building_.insert(type).second) fail(where, "record \"" + type + "\" contains itself");
        auto t = std::make_shared<DeclaredType>();
        t->kind = DeclaredType::record;
        t->name = type;
        for (const json& f : *declaration)
            t->fields.push_back(field(f, "record " + type));
        std::tie(t->size, t->alignment) = lay_out(t->fields);
        building_.erase(type);
        // Entered only once size and fields are complete, so that no look-up returns a half-built
        // type.
        records_[type] = t;
        return t;
    }

    // References, not copies: both documents must outlive the builder.
    const json& own_;
    const json& shared_;
    Generation generation_;
    std::map<std::string, TypePointer> records_;
    std::set<std::string> building_;
};

} // namespace

const DeclaredField* ShaderDeclaration::parameter(const std::string& parameter_name) const {
    for (const DeclaredField& f : parameters)
        if (f.name == parameter_name) return &f;
    return nullptr;
}

bool ShaderDeclaration::serves(const std::string& kind) const {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Joins the names for a message: three kinds read "material, shadow and light", two read "material
// and shadow".
std::string ShaderDeclaration::kind_names() const {
    std::string names;
    for (size_t i = 0; i < kinds.size(); ++i)
        names += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    return names;
}

namespace {

// Every shader says which slots it fills, so that none is called where it writes or reads what
// the slot does not hold.
std::vector<std::string> declared_kinds(const json& declaration, const std::string& where) {
    const char* expected = "expected \"kinds\": a list of the slots it fills (material, shadow, "
                           "photon, volume, texture, light, lens, environment, displacement, "
                           "output)";
    if (!declaration.contains("kinds") || !declaration["kinds"].is_array() ||
        declaration["kinds"].empty())
        fail(where, expected);
    std::vector<std::string> kinds;
    for (const json& kind : declaration["kinds"]) {
        // The string test must come first, since get would throw the library's own exception on
        // another type. dump then prints whatever was found, string or not.
        if (!kind.is_string() || std::find(std::begin(shader_kinds), std::end(shader_kinds),
                                           kind.get<std::string>()) == std::end(shader_kinds))
            fail(where, "unknown kind " + kind.dump() + "; " + expected);
        kinds.push_back(kind.get<std::string>());
    }
    return kinds;
}

} // namespace

Declarations Declarations::parse(const json& document, const std::string& where,
                                 Generation generation, const json& shared_structs) {
    if (!document.is_object() || !document.contains("shaders") || !document["shaders"].is_object())
        fail(where, "expected an object with \"shaders\"");
    static const json none = json::object();
    // Both choices are const objects that outlast the builder, so own refers to one of them
    // without a copy; none is static for that reason.
    const json& own = document.contains("structs") ? document["structs"] : none;
    // One builder serves all shaders of the file, so a record used by several is built once and
    // its type is shared.
    TypeBuilder builder(own, shared_structs, generation);
    Declarations result;
    result.generation_ = generation;
    const json& shaders = document["shaders"];
    for (auto it = shaders.begin(); it != shaders.end(); ++it) {
        const std::string shader_where = where + ": shader " + it.key();
        if (!it.value().is_object() || !it.value().contains("parameters") ||
            !it.value()["parameters"].is_array())
            fail(shader_where, "expected {\"kinds\": [...], \"parameters\": [...]}");
        ShaderDeclaration declaration;
        declaration.name = it.key();
        declaration.kinds = declared_kinds(it.value(), shader_where);
        for (const json& p : it.value()["parameters"]) {
            // Any object with "include" goes this way, even one that also has a name; included
            // then refuses the extra keys.
            if (p.is_object() && p.contains("include")) {
                for (const DeclaredField& f : builder.included(p, shader_where))
                    declaration.parameters.push_back(f);
            } else {
                declaration.parameters.push_back(builder.field(p, shader_where));
            }
        }
        // Laid out only after the includes are expanded, so included fields are placed like any
        // others, without the padding a nested record would bring. A record of an integer and a
        // vector has them at 0 and 4; included after a colour they move to 16 and 20.
        std::tie(declaration.block_size, declaration.alignment) =
            builder.lay_out(declaration.parameters);
        result.shaders_[it.key()] = std::move(declaration);
    }
    return result;
}

namespace {

// A missing key, a value of another type and an unknown word all reach the final fail, so a file
// cannot leave its generation open.
Generation stated_generation(const json& document, const std::string& where) {
    const json* stated =
        document.is_object() && document.contains("generation") ? &document["generation"] : nullptr;
    if (stated && *stated == "older") return Generation::older;
    if (stated && *stated == "newer") return Generation::newer;
    fail(where, "expected \"generation\": \"older\" or \"newer\"");
}

} // namespace

Generation Declarations::file_generation(const std::filesystem::path& file) {
    return stated_generation(read_json(file), file.string());
}

Declarations Declarations::load(const std::filesystem::path& file, Generation generation,
                                const std::vector<std::filesystem::path>& struct_folders) {
    const json document = read_json(file);
    const Generation stated = stated_generation(document, file.string());
    if (stated != generation)
        fail(file.string(), std::string("declares the ") + generation_name(stated) +
                                " generation, not the " + generation_name(generation));
    // Stays empty when no folder has a structs.json; the file can then use only its own records
    // and the built-in types.
    json shared = json::object();
    // The file's own folder comes first, then the given ones in order. The first structs.json
    // found is used alone; later ones are not merged in.
    std::vector<std::filesystem::path> folders = {file.parent_path()};
    folders.insert(folders.end(), struct_folders.begin(), struct_folders.end());
    for (const auto& folder : folders)
        if (std::filesystem::exists(folder / "structs.json")) {
            shared = read_json(folder / "structs.json");
            break;
        }
    return parse(document, file.string(), generation, shared);
}

// The pointer leads into this object's table, so it must not be used after the object is gone.
const ShaderDeclaration* Declarations::shader(const std::string& name) const {
    auto it = shaders_.find(name);
    return it == shaders_.end() ? nullptr : &it->second;
}

// ---- filling a block ----

class BlockFiller {
  public:
    BlockFiller(Generation generation, NameResolver& resolver, ParameterBlock& block)
        : generation_(generation), resolver_(resolver), block_(block) {}

    // Pass 1 (base null) measures the tail; pass 2 writes.
    void run(const ShaderDeclaration& declaration, const json& params, const std::string& where,
             unsigned char* base) {
        base_ = base;
        // Lists are placed after the fixed part, so the tail starts at its end.
        tail_ = declaration.block_size;
        for (auto it = params.begin(); it != params.end(); ++it)
            if (!declaration.parameter(it.key()))
                fail(where, "unknown parameter \"" + it.key() + "\"");
        for (const DeclaredField& p : declaration.parameters) {
            const std::string at = where + " parameter \"" + p.name + "\"";
            // A parameter left out takes its default, while one given as null does not: null
            // writes zero, or for a record the defaults of its fields. A parameter with neither
            // value nor default also counts as null.
            const json* value = params.contains(p.name) ? &params[p.name] : &p.default_value;
            if (value->is_object() && value->contains("attach")) {
                if (generation_ != Generation::older)
                    fail(at, "attachments exist only in older scenes");
                if (value->size() != 1 || !(*value)["attach"].is_string())
                    fail(at, "expected {\"attach\": \"shader instance\"}");
                std::string error;
                // Looked up in both passes, so an unknown shader already ends the measuring pass.
                // The attachment itself is recorded only when writing, which keeps it from being
                // listed twice.
                const Tag shader = resolver_.tag_for("shader", (*value)["attach"], error);
                if (!shader) fail(at, error);
                if (base_) block_.attachments_.push_back({p.offset, p.type->size, shader, p.type});
                write(*p.type, p.default_value, p.offset, at); // what reads in place find
                continue;
            }
            write(*p.type, *value, p.offset, at);
        }
    }
    size_t tail() const { return tail_; }

  private:
    // Does nothing while measuring, which lets write run the same code in both passes. Copying
    // bytes puts no demand on the offset's alignment. T must have the size of the declared slot,
    // hence the explicit types at the calls.
    template <class T> void put(size_t offset, T value) {
        if (base_) std::memcpy(base_ + offset, &value, sizeof value);
    }

    float number(const json& v, const std::string& at) {
        if (v.is_null()) return 0;
        return single_precision(v, at);
    }

    // Writes count floats in a row. A colour given as [0.2, 0.4, 0.6] gets alpha 1 at offset + 12,
    // but a null colour stays zero throughout, alpha included. A null inside the list counts as 0.
    void floats(const json& v, size_t offset, size_t count, const std::string& at,
                const char* expected) {
        if (v.is_null()) return; // zero
        const bool color_of_three = count == 4 && v.is_array() && v.size() == 3;
        if (!v.is_array() || (v.size() != count && !color_of_three)) fail(at, expected);
        for (size_t i = 0; i < count; ++i) {
            const float f = i < v.size() ? number(v[i], at) : 1.0f; // alpha 1 when left out
            put(offset + 4 * i, f);
        }
    }

    // Checks one value against its type and stores it at offset, calling itself through
    // write_record and write_array. A null mostly just leaves the slot alone, which means zero
    // only because fill_block clears the memory beforehand. The form of a value is checked in both
    // passes, so most mistakes show before any memory is taken.
    void write(const DeclaredType& type, const json& v, size_t offset, const std::string& at) {
        switch (type.kind) {
        case DeclaredType::integer:
            if (v.is_null()) break; // zero
            // Only a flagged integer takes true or false here, and the cap is not applied to it.
            if (type.flag && v.is_boolean()) {
                put<int32_t>(offset, v.get<bool>() ? 1 : 0);
                break;
            }
            put<int32_t>(offset,
                         static_cast<int32_t>(whole_number(v, at, INT32_MIN, type.maximum)));
            break;
        case DeclaredType::scalar:
            put<float>(offset, number(v, at));
            break;
        case DeclaredType::boolean:
            if (v.is_boolean())
                put<int32_t>(offset, v.get<bool>() ? 1 : 0);
            else if (v.is_number_integer() && (v == 0 || v == 1))
                put<int32_t>(offset, v == 1 ? 1 : 0);
            else if (!v.is_null())
                fail(at, "expected true or false");
            break;
        case DeclaredType::color:
            floats(v, offset, 4, at, "expected a colour [r, g, b, a]");
            break;
        case DeclaredType::vector:
            floats(v, offset, 3, at, "expected a vector [x, y, z]");
            break;
        case DeclaredType::transform:
            floats(v, offset, 16, at, "expected a transform of 16 numbers");
            break;
        case DeclaredType::tag:
        case DeclaredType::shader:
        case DeclaredType::texture:
        case DeclaredType::light: {
            // Null and the number 0 both leave tag 0, meaning nothing is named.
            if (v.is_null() || (v.is_number_integer() && v == 0)) break;
            if (!v.is_string()) fail(at, "expected the name of a " + type.name);
            if (!base_) break; // names are resolved once, in the writing pass
            std::string error;
            const Tag tag = resolver_.tag_for(type.name, v.get<std::string>(), error);
            if (!tag) fail(at, error);
            put<Tag>(offset, tag);
            break;
        }
        case DeclaredType::string:
        case DeclaredType::file: {
            if (v.is_null()) break;
            if (!v.is_string()) fail(at, "expected a string");
            // Measuring stops here, so that strings are stored and paths resolved once.
            if (!base_) break;
            std::string text = v.get<std::string>();
            // An empty path stays empty and is not sent to the resolver.
            if (type.kind == DeclaredType::file && !text.empty()) {
                std::string error;
                text = resolver_.file_path(text, error);
                if (!error.empty()) fail(at, error);
            }
            if (generation_ == Generation::older) {
                put<Tag>(offset, resolver_.string_tag(text));
            } else {
                // The parameter holds only the address of the characters, so the block keeps the
                // text alive. Strings already in strings_ must not move as it grows, because a
                // short text may lie inside the string object itself.
                block_.strings_.push_back(text);
                put<const char*>(offset, block_.strings_.back().c_str());
            }
            break;
        }
        case DeclaredType::pointer:
            // Only the shader's init knows the address; the block leaves it null.
            if (!v.is_null()) fail(at, "a pointer slot takes no value (its init fills it)");
            break;
        case DeclaredType::array:
            write_array(type, v, offset, at);
            break;
        case DeclaredType::record:
            write_record(type, v, offset, at);
            break;
        }
    }

    // Refuses names the record does not declare, so that a misspelt field is reported rather than
    // replaced by its default. Field offsets count from the record's start and are added to the
    // record's own place.
    void write_record(const DeclaredType& type, const json& v, size_t offset,
                      const std::string& at) {
        static const json none = json::object();
        const json& fields = v.is_null() ? none : v;
        if (!fields.is_object()) fail(at, "expected an object (" + type.name + ")");
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            bool known = false;
            for (const DeclaredField& f : type.fields)
                known = known || f.name == it.key();
            if (!known) fail(at, "unknown field \"" + it.key() + "\" of " + type.name);
        }
        for (const DeclaredField& f : type.fields)
            write(*f.type, fields.contains(f.name) ? fields[f.name] : f.default_value,
                  offset + f.offset, at + "." + f.name);
    }

    // Writes the list's header at offset and its elements at the tail, in the layout that
    // TypeBuilder::array set up for the generation.
    void write_array(const DeclaredType& type, const json& v, size_t offset,
                     const std::string& at) {
        if (v.is_null()) return; // start 0, count 0
        if (!v.is_array()) fail(at, "expected a list");
        check_list_length(v, at);
        const DeclaredType& element = *type.element;
        const int count = static_cast<int>(v.size());
        size_t first;
        int start = 0;
        if (generation_ == Generation::older) {
            // After the fixed part, a whole number of elements from the in-place slot.
            const size_t slot = offset + type.storage_offset;
            // The older shader finds element k at storage[start + k], so the list must begin a
            // whole number of elements after the slot. With colours, the slot at 8 and the tail at
            // 28, steps is (20 + 15) / 16 = 2: the list begins at 40, start is 2, and bytes 28 to
            // 39 stay unused.
            const size_t steps =
                count == 0 ? 0 : (std::max(tail_, slot) - slot + element.size - 1) / element.size;
            first = slot + steps * element.size;
            start = static_cast<int>(steps);
        } else {
            // The newer form stores an address, so the list may begin at any aligned place.
            first = align_up(tail_, std::max<size_t>(element.alignment, alignof(void*)));
        }
        // Claims room for the whole list before any element is written, because elements may hold
        // lists that go to the tail themselves. Three vectors from 16 move the tail to 52, so in
        // the newer form a list inside the first of them would begin at 56. An empty list claims
        // nothing.
        if (count > 0) tail_ = first + count * element.size;
        put<int32_t>(offset, count > 0 ? start : 0);
        put<int32_t>(offset + 4, count);
        // This is an absolute address into the block, so the block's bytes cannot be copied
        // elsewhere and still be read correctly.
        if (generation_ == Generation::newer)
            put<void*>(offset + type.storage_offset, count > 0 && base_ ? base_ + first : nullptr);
        for (int k = 0; k < count; ++k)
            write(element, v[k], first + k * element.size, at + "[" + std::to_string(k) + "]");
    }

    Generation generation_;
    NameResolver& resolver_;
    ParameterBlock& block_;
    // Null during the measuring pass.
    unsigned char* base_ = nullptr;
    // The first byte after everything placed so far, counted from the block's start.
    size_t tail_ = 0;
};

// Builds the finished block: measure, allocate, clear, write, then add the attachment words. Both
// passes share the block, but the measuring one leaves it untouched.
std::unique_ptr<ParameterBlock> fill_block(const ShaderDeclaration& declaration, const json& params,
                                           Generation generation, NameResolver& resolver,
                                           const std::string& where) {
    auto block = std::make_unique<ParameterBlock>();
    BlockFiller measure(generation, resolver, *block);
    measure.run(declaration, params, where, nullptr);
    // At least 1, so a shader without parameters still gets a block of 16 bytes; a tail of 52
    // gives 64.
    size_t size = align_up(std::max<size_t>(measure.tail(), 1), 16);
    // Attachment words mirror the fixed part at a fixed distance.
    const bool any_attachment = [&] {
        for (auto it = params.begin(); it != params.end(); ++it)
            if (it.value().is_object() && it.value().contains("attach")) return true;
        return false;
    }();
    // 0 stands for no attachments; with any, the offset is at least 16, so the two cannot be
    // confused.
    const size_t attachment_offset = any_attachment ? size : 0;
    // With a size of 64 and a fixed part of 28, the words get align_up(32, 16) = 32 bytes from 64
    // on, 96 in all, and the word of a parameter at offset 4 lies at 68. The extra 4 leaves room
    // for a word that starts near the end of the fixed part.
    if (any_attachment) size += align_up(declaration.block_size + 4, 16);
    block->size_ = size;
    // Whole units of the strictest standard alignment, rounded up, so the block's start suits
    // pointers and every built-in type in it.
    const size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    block->bytes_.reset(new std::max_align_t[units]);
    // Every byte zero: value-initialising max_align_t leaves the padding of its long double.
    std::memset(block->bytes_.get(), 0, units * sizeof(std::max_align_t));
    // Must place every list where the measuring pass did: nothing that moves tail_ may depend on
    // base_, or writing would run past the allocated size.
    BlockFiller writer(generation, resolver, *block);
    writer.run(declaration, params, where, reinterpret_cast<unsigned char*>(block->data()));
    block->attachment_offset_ = static_cast<int>(attachment_offset);
    // The word goes beside the parameter, not over it: the slot itself keeps the default that run
    // wrote there.
    for (const Attachment& a : block->attachments_) {
        const int32_t word = static_cast<int32_t>(a.shader);
        std::memcpy(static_cast<unsigned char*>(block->data()) + a.offset + attachment_offset,
                    &word, sizeof word);
    }
    return block;
}

const DeclaredLayout::Entry& DeclaredLayout::operator[](const std::string& name) const {
    for (const Entry& e : parameters)
        if (e.name == name) return e;
    throw std::out_of_range("no declared parameter " + name);
}

DeclaredLayout declared_layout(const std::filesystem::path& file, const std::string& shader,
                               Generation generation) {
    // A structs.json beside the file is preferred to the project's. The declarations last only for
    // this call, so the layout takes copies.
    const Declarations declarations =
        Declarations::load(file, generation, {project_declarations_folder()});
    const ShaderDeclaration* declaration = declarations.shader(shader);
    if (!declaration) throw SceneError(file.string() + ": no shader " + shader);
    DeclaredLayout layout;
    for (const DeclaredField& p : declaration->parameters)
        layout.parameters.push_back({p.name, p.offset, p.type->size, p.default_value});
    layout.block_size = declaration->block_size;
    layout.kinds = declaration->kinds;
    return layout;
}

// Lays out one shared record as if its fields were parameters, with offsets from the record's
// start. kinds stays empty, since a record fills no slot.
DeclaredLayout declared_record_layout(const std::string& record, Generation generation) {
    const json shared = project_structs();
    const json no_own_records = json::object(); // the builder keeps a reference
    TypeBuilder builder(no_own_records, shared, generation);
    const TypePointer type = builder.named_record(record, "structs.json");
    DeclaredLayout layout;
    for (const DeclaredField& f : type->fields)
        layout.parameters.push_back({f.name, f.offset, f.type->size, f.default_value});
    layout.block_size = type->size;
    return layout;
}

std::filesystem::path project_declarations_folder() {
    return STAND_IN_DECLARATIONS_FOLDER;
}

// Read anew at each call, and a missing file throws here, whereas load carries on without one.
json project_structs() {
    return read_json(project_declarations_folder() / "structs.json");
}

} // namespace stand_in
