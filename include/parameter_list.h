// Turns a list of parameter types into a named parameter list and the matching argument list,
// so that declarations and forwarders are generated from one table of types.
#pragma once

#define PARAMETER_LIST_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, NAME, ...) NAME

#define NAMED_PARAMETERS(...)                                                                      \
    PARAMETER_LIST_PICK(__VA_ARGS__, NP10, NP9, NP8, NP7, NP6, NP5, NP4, NP3, NP2, NP1)(__VA_ARGS__)
#define NP1(a) a p1
#define NP2(a, b) NP1(a), b p2
#define NP3(a, b, c) NP2(a, b), c p3
#define NP4(a, b, c, d) NP3(a, b, c), d p4
#define NP5(a, b, c, d, e) NP4(a, b, c, d), e p5
#define NP6(a, b, c, d, e, f) NP5(a, b, c, d, e), f p6
#define NP7(a, b, c, d, e, f, g) NP6(a, b, c, d, e, f), g p7
#define NP8(a, b, c, d, e, f, g, h) NP7(a, b, c, d, e, f, g), h p8
#define NP9(a, b, c, d, e, f, g, h, i) NP8(a, b, c, d, e, f, g, h), i p9
#define NP10(a, b, c, d, e, f, g, h, i, j) NP9(a, b, c, d, e, f, g, h, i), j p10

#define ARGUMENT_NAMES(...)                                                                        \
    PARAMETER_LIST_PICK(__VA_ARGS__, AN10, AN9, AN8, AN7, AN6, AN5, AN4, AN3, AN2, AN1)
#define AN1 p1
#define AN2 AN1, p2
#define AN3 AN2, p3
#define AN4 AN3, p4
#define AN5 AN4, p5
#define AN6 AN5, p6
#define AN7 AN6, p7
#define AN8 AN7, p8
#define AN9 AN8, p9
#define AN10 AN9, p10
