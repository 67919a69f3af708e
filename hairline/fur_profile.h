// How a value changes from a hair's root to its tip, and the clamped blend of two values.
#pragma once

// The root value a at t = 0, the tip value b at t = 1, with p shaping the change between (1
// linear, 0 keeps a along the whole hair). t below 0 or not a number gives a, above 1 gives b.
float width_profile(float a, float b, float p, float t);

// a - t (a - b): a for t below 0 or not a number, b for t above 1.
float lerp_clamped(float a, float b, float t);
