// Compile-time check that a record's fields lie in the order a file format or caller relies on.
#pragma once

#include <cstddef>
#include <initializer_list>

// True when each offset is strictly greater than the one before it; an empty or single-entry list
// passes. Equal offsets fail, so a field named twice is rejected, while gaps pass: 0, 4, 16 is
// accepted.
constexpr bool offsets_increase(std::initializer_list<size_t> offsets) {
    size_t previous = 0;
    bool first = true;
    for (size_t offset : offsets) {
        // The first offset has no predecessor, and it is often 0, which would fail against the
        // initial previous.
        if (!first && offset <= previous) return false;
        previous = offset;
        first = false;
    }
    return true;
}

// Checks only the order of the fields named: sizes, padding and fields left out go unnoticed.
#define ASSERT_FIELD_ORDER(T, ...)                                                                 \
    static_assert(offsets_increase({FIELD_ORDER_OFFSETS(T, __VA_ARGS__)}),                         \
                  #T " fields out of order")

// Expands each field name into offsetof(T, name); up to 20 fields.
#define FIELD_ORDER_OFFSETS(T, ...)                                                                \
    FIELD_ORDER_PICK(__VA_ARGS__, FO20, FO19, FO18, FO17, FO16, FO15, FO14, FO13, FO12, FO11,      \
                     FO10, FO9, FO8, FO7, FO6, FO5, FO4, FO3, FO2, FO1)                            \
    (T, __VA_ARGS__)
// The names push the FO list to the right, so the 21st argument is the macro for their count: 3
// names and FO20 to FO4 fill the 20 places, leaving NAME as FO3.
#define FIELD_ORDER_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,    \
                         _17, _18, _19, _20, NAME, ...)                                            \
    NAME
// Ends the chain. A macro cannot expand itself, so each count needs its own, handing the remaining
// names to the next lower one.
#define FO1(T, a) offsetof(T, a)
#define FO2(T, a, ...) offsetof(T, a), FO1(T, __VA_ARGS__)
#define FO3(T, a, ...) offsetof(T, a), FO2(T, __VA_ARGS__)
#define FO4(T, a, ...) offsetof(T, a), FO3(T, __VA_ARGS__)
#define FO5(T, a, ...) offsetof(T, a), FO4(T, __VA_ARGS__)
#define FO6(T, a, ...) offsetof(T, a), FO5(T, __VA_ARGS__)
#define FO7(T, a, ...) offsetof(T, a), FO6(T, __VA_ARGS__)
#define FO8(T, a, ...) offsetof(T, a), FO7(T, __VA_ARGS__)
#define FO9(T, a, ...) offsetof(T, a), FO8(T, __VA_ARGS__)
#define FO10(T, a, ...) offsetof(T, a), FO9(T, __VA_ARGS__)
#define FO11(T, a, ...) offsetof(T, a), FO10(T, __VA_ARGS__)
#define FO12(T, a, ...) offsetof(T, a), FO11(T, __VA_ARGS__)
#define FO13(T, a, ...) offsetof(T, a), FO12(T, __VA_ARGS__)
#define FO14(T, a, ...) offsetof(T, a), FO13(T, __VA_ARGS__)
#define FO15(T, a, ...) offsetof(T, a), FO14(T, __VA_ARGS__)
#define FO16(T, a, ...) offsetof(T, a), FO15(T, __VA_ARGS__)
#define FO17(T, a, ...) offsetof(T, a), FO16(T, __VA_ARGS__)
#define FO18(T, a, ...) offsetof(T, a), FO17(T, __VA_ARGS__)
#define FO19(T, a, ...) offsetof(T, a), FO18(T, __VA_ARGS__)
// Raising the limit takes an FO21 here, a _21 placeholder in the pick and FO21 at the head of its
// list.
#define FO20(T, a, ...) offsetof(T, a), FO19(T, __VA_ARGS__)
