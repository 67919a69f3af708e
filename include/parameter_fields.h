// A parameter block's fields written once, as an X-macro list of (type, name) beside the struct:
/*
    #define PUDDLES_FIELDS(X)                 \
        X(float, puddle_low)                  \
        X(int, noise_octaves) / * 1..10 * /
    struct PuddlesParams {
        MaterialParams material;
        PUDDLES_FIELDS(DECLARE_FIELD)
    };
*/
// The same list declares and fills the local copy a shader reads its parameters into, and gives
// the block's row in the declarations test (tests/declarations/). Comments inside a list are
// block comments: a line comment would swallow the line continuation.
#pragma once

#define DECLARE_FIELD(type, name) type name;

// Inside a function with `copy`, `state` and `params` in scope: copy.name from params->name,
// through the generation's parameter rule.
#define COPY_FIELD(type, name) copy.name = read_parameter(state, &params->name);
