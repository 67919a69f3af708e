// The declarations test: a row per shader (and per shared record) and generation, each checking
// that the declaration in declarations/ lays the block out exactly as the C struct does.
//
// A row names the declarations file, the shader and its struct, and the struct's fields through
// the struct's own field list:
//
//   SHADER_ROW("skinworks.json", "Puddles", PuddlesParams,
//              NAMED_FIELD(material) PUDDLES_FIELDS(FIELD_PLACE)),
#pragma once

#include <cstddef>
#include <vector>

#include "declarations.h"

struct FieldPlace {
    const char* name;
    size_t offset, size;
};

struct BlockPlaces {
    size_t size;
    std::vector<FieldPlace> fields;
};

struct DeclarationRow {
    const char* file; // in declarations/; null for a record of structs.json
    const char* name; // the shader or the record
    BlockPlaces block;
};

// Expands a field list (X-macro of type, name) into the places of the struct named FieldOwner.
#define FIELD_PLACE(type, name)                                                                    \
    FieldPlace{#name, offsetof(FieldOwner, name), sizeof(FieldOwner::name)},
// One field by name, for a struct's head (`material`, `placement`) before its list.
#define NAMED_FIELD(name) FIELD_PLACE(, name)

#define PLACES_OF(T, ...)                                                                          \
    [] {                                                                                           \
        using FieldOwner = T;                                                                      \
        return BlockPlaces{sizeof(T), {__VA_ARGS__}};                                              \
    }()

#define SHADER_ROW(file, shader, T, ...)                                                           \
    DeclarationRow {                                                                               \
        file, shader, PLACES_OF(T, __VA_ARGS__)                                                    \
    }
#define RECORD_ROW(record, T, LIST)                                                                \
    DeclarationRow {                                                                               \
        nullptr, record, PLACES_OF(T, LIST(FIELD_PLACE))                                           \
    }

// A default a user expects where a scene leaves a parameter out.
struct DefaultRow {
    const char* file; // as in DeclarationRow
    const char* name;
    const char* parameter;
    nlohmann::json value;
};

// The slots a shader fills, as its description has it called.
struct KindRow {
    const char* file;
    const char* name;
    std::vector<std::string> kinds;
};

// The tables of the generation a program is built for (rows_older.cpp, rows_newer.cpp).
extern const stand_in::Generation rows_generation;
const std::vector<DeclarationRow>& declaration_rows();
const std::vector<DefaultRow>& default_rows();
const std::vector<KindRow>& kind_rows();
