// Every row of this generation's table: the declared layout against the C struct, field by field.
#include <gtest/gtest.h>

#include "declaration_table.h"

namespace {

// Looks each row up in the declarations, as a shared record when it has no file and as a shader of
// that file otherwise, and compares the result with what the compiler made of the C struct. The
// layout test checks size, field count and then each field in order, while the defaults test finds
// its parameter by name.
stand_in::DeclaredLayout declared(const DeclarationRow& row) {
    if (row.file == nullptr) return stand_in::declared_record_layout(row.name, rows_generation);
    return stand_in::declared_layout(stand_in::project_declarations_folder() / row.file, row.name,
                                     rows_generation);
}

TEST(Declarations, LayBlocksOutAsTheirStructs) {
    for (const DeclarationRow& row : declaration_rows()) {
        SCOPED_TRACE(row.name);
        const stand_in::DeclaredLayout layout = declared(row);
        EXPECT_EQ(layout.block_size, row.block.size);
        // The loop indexes both lists with one counter, so unequal lengths must stop the test
        // before it starts.
        ASSERT_EQ(layout.parameters.size(), row.block.fields.size());
        for (size_t i = 0; i < row.block.fields.size(); ++i) {
            const FieldPlace& field = row.block.fields[i];
            EXPECT_EQ(layout.parameters[i].name, field.name);
            EXPECT_EQ(layout.parameters[i].offset, field.offset) << field.name;
            EXPECT_EQ(layout.parameters[i].size, field.size) << field.name;
        }
    }
}

TEST(Declarations, Defaults) {
    for (const DefaultRow& row : default_rows()) {
        SCOPED_TRACE(std::string(row.name) + "." + row.parameter);
        // The block is left empty because declared reads only the file and the name.
        const stand_in::DeclaredLayout layout = declared({row.file, row.name, {}});
        EXPECT_EQ(layout[row.parameter].default_value, row.value);
    }
}

} // namespace
