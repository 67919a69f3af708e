// make_shader_reference DECLARATIONS_FOLDER PAGE: writes the parameter reference of every shader
// from the declarations and the one-line descriptions beside them (descriptions.json), so the
// page never says other than what the loader reads. Exits 1, naming each, when a shader or
// parameter has no description or a description names nothing declared.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Failures to open and to parse both become a runtime_error that starts with the file's name,
// which the parser's own message lacks; main prints it. The ordered json type keeps keys in file
// order, so the page's sections follow the files.
json read(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot open");
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

// Table cells hold text on one line; a | would end the cell.
std::string cell(const std::string& text) {
    std::string out;
    // Turns a|b into a\|b, which Markdown shows as a plain bar.
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// A default as a scene writes it: [1, 1, 1, 1] rather than [1,1,1,1].
std::string value_text(const json& value) {
    // Anything but an array is printed as JSON, so a string keeps its quotes. Arrays recurse, so
    // nested ones are spaced as well: [[1,2],[3]] becomes [[1, 2], [3]], and an empty one stays
    // [].
    if (!value.is_array()) return value.dump();
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i)
        out += (i ? ", " : "") + value_text(value[i]);
    return out + "]";
}

// Builds the page and checks it in the same pass. Mismatches are collected in problems_ instead of
// thrown, so one run reports them together; a missing file or a missing required key still throws.
class Reference {
  public:
    explicit Reference(const fs::path& folder)
        : folder_(folder), descriptions_(read(folder / "descriptions.json")),
          structs_(read(folder / "structs.json")) {}

    // The libraries must come before the records: library fills used_shaders_, and the end of
    // records compares the described shaders with it. Call this once per object, since a second
    // call would add the same problems again.
    std::string page() {
        std::ostringstream out;
        out << "# Shader reference\n\n"
            << "Every shader the libraries export, with the parameters a scene gives it "
               "(`scene_format.md` says how each type is written). Generated from "
               "`declarations/` by `make_shader_reference` (`renderer/make_shader_reference.cpp`:"
               " `make_shader_reference declarations renderer/shader_reference.md`); the "
               "one-line descriptions are in `declarations/descriptions.json`. A parameter "
               "left out takes its default, else 0. A flag is an integer that takes true or "
               "false as well.\n";
        // The "files" entry decides which declaration files are read and the order of their
        // sections.
        for (const auto& [file, about] : descriptions_.at("files").items())
            library(out, file, about);
        records(out);
        for (const std::string& problem : problems_)
            std::cerr << problem << "\n";
        return out.str();
    }
    // Means something only after page() has run; before that the list of problems is empty.
    bool complete() const { return problems_.empty(); }

  private:
    void library(std::ostream& out, const std::string& file, const json& about) {
        const json declarations = read(folder_ / file);
        out << "\n## " << about.at("title").get<std::string>() << "\n\n"
            << about.at("about").get<std::string>() << " Declared in `declarations/" << file
            << "` (" << declarations.at("generation").get<std::string>() << " generation).\n";
        for (const auto& [name, shader] : declarations.at("shaders").items()) {
            // A shader without a description is reported once and gets no section, so its
            // parameters are not reported one by one.
            if (!descriptions_.at("shaders").contains(name)) {
                problems_.push_back(file + ": shader \"" + name + "\" has no description");
                continue;
            }
            // operator[] on a json that is not const would insert a missing key; the check above
            // makes this a plain lookup.
            const json& text = descriptions_["shaders"][name];
            used_shaders_.insert(name);
            out << "\n### " << name << "\n\n" << text.at("about").get<std::string>() << "\n";
            if (shader.contains("kinds")) {
                out << "\nKinds: ";
                const char* separator = "";
                for (const json& kind : shader["kinds"]) {
                    out << separator << "`" << kind.get<std::string>() << "`";
                    separator = ", ";
                }
                out << ".\n";
            }
            // Without a "parameters" entry in the description an empty object stands in, so each
            // declared parameter is reported as lacking one.
            parameter_table(out, shader.at("parameters"), text.value("parameters", json::object()),
                            file + ": " + name);
        }
    }

    // Serves shaders and records alike; where is the prefix that tells a reader of the problems
    // which of them is meant.
    void parameter_table(std::ostream& out, const json& fields, const json& text,
                         const std::string& where) {
        // Rows are gathered first because the sentence about an included record has to stand
        // before the table, wherever the include sits among the fields. The pointers refer into
        // fields, which stays unchanged meanwhile.
        std::vector<const json*> rows;
        for (const json& field : fields) {
            if (field.contains("include")) {
                const std::string record = field["include"].get<std::string>();
                out << "\nParameters: the fields of the record `" << record
                    << "` (see Records below).\n";
                continue;
            }
            rows.push_back(&field);
        }
        // Holds the names from rows only. Fields that come through an include are described with
        // their record, so describing one under the shader counts as described but not declared.
        std::set<std::string> declared;
        if (!rows.empty()) {
            out << "\n| parameter | type | default | maximum | what it does |\n"
                << "|---|---|---|---|---|\n";
            for (const json* field : rows) {
                const std::string name = (*field)["name"].get<std::string>();
                declared.insert(name);
                std::string type = (*field)["type"].get<std::string>();
                // An array's type names its element too: an element of color reads as array of
                // color.
                if (type == "array") type = "array of " + (*field)["element"].get<std::string>();
                if (field->value("flag", false)) type += " (flag)";
                std::string description;
                if (text.contains(name))
                    description = text[name].get<std::string>();
                else
                    problems_.push_back(where + ": parameter \"" + name + "\" has no description");
                // Default and maximum cells stay empty when the declaration has none. Only the
                // description passes through cell.
                out << "| `" << name << "` | " << type << " | "
                    << (field->contains("default") ? "`" + value_text((*field)["default"]) + "`"
                                                   : "")
                    << " | " << (field->contains("maximum") ? (*field)["maximum"].dump() : "")
                    << " | " << cell(description) << " |\n";
            }
        }
        // The reverse check, for descriptions left behind after a parameter is renamed or removed.
        // It also runs when there are no rows.
        for (const auto& [name, unused] : text.items())
            if (!declared.count(name))
                problems_.push_back(where + ": \"" + name + "\" is described but not declared");
    }

    // The shared records, as structs.json and the files' own "structs" declare them.
    void records(std::ostream& out) {
        out << "\n## Records\n\nShared parameter records: a parameter of a record's type "
               "is written as an object of its fields; a shader declared as a record's "
               "fields takes them as its own parameters.\n";
        const json& text = descriptions_.at("records");
        std::set<std::string> seen;
        for (const char* generation : {"common", "newer", "older"})
            for (const auto& [name, fields] : structs_.at(generation).items()) {
                out << "\n### " << name;
                // The conversion to std::string makes this compare text; two char pointers would
                // compare addresses.
                if (std::string(generation) != "common")
                    out << " (" << generation << " generation, in this order)";
                out << "\n";
                // Names are gathered over the three groups, and a record declared for both
                // generations appears twice, each time with the same descriptions.
                seen.insert(name);
                if (!text.contains(name)) {
                    problems_.push_back("record \"" + name + "\" has no description");
                    continue;
                }
                parameter_table(out, fields, text[name], "record " + name);
            }
        for (const auto& [name, unused] : text.items())
            if (!seen.count(name))
                problems_.push_back("record \"" + name + "\" is described but not declared");
        // Complete only because page() has been through the libraries by now; run earlier, this
        // would report shaders that are declared.
        for (const auto& [name, unused] : descriptions_.at("shaders").items())
            if (!used_shaders_.count(name))
                problems_.push_back("shader \"" + name + "\" is described but not declared");
    }

    fs::path folder_;
    json descriptions_, structs_;
    std::set<std::string> used_shaders_;
    std::vector<std::string> problems_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_shader_reference DECLARATIONS_FOLDER PAGE\n";
        return 2;
    }
    try {
        Reference reference(argv[1]);
        const std::string page = reference.page();
        // The problems are already on standard error, and leaving here keeps the existing page
        // untouched.
        if (!reference.complete()) return 1;
        // The page is written beside its target and then renamed over it, so a failed write leaves
        // the old page whole. Being in the same folder keeps the rename within one file system.
        const fs::path target = argv[2], partial = target.string() + ".partial";
        {
            std::ofstream out(partial, std::ios::binary);
            out << page;
            // Flushing brings out a failed open or write while it can still be reported; the
            // destructor would drop the error. The block closes the file before the rename.
            if (!out.flush()) throw std::runtime_error(partial.string() + ": cannot write");
        }
        fs::rename(partial, target);
    } catch (const std::exception& e) {
        std::cerr << "make_shader_reference: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
