// The small steps the shape textures are built from. Doubles in, floats out.
#pragma once

// a - b, a * b and a + b clamped to [0, 1]; a negative value or one that is not a number gives 0.
float clamp_difference(double a, double b);
float clamp_product(double a, double b);
float clamp_sum(double a, double b);
float clamp_unit(double value);

// 1 between low and high, falling off over width below each edge's own smooth rise.
float soft_band(double low, double high, double width, double x);

// Soft steps across the lines y = -slope x - offset and y = slope x - offset: 0 below the line,
// 1 above line + width, a smooth cubic between; hard steps for a width of 0.
float rise_above_falling_line(double offset, double x, double y, double slope, double width);
float rise_above_rising_line(double offset, double x, double y, double slope, double width);

// 1 below edge - width, 0 from edge on, a smooth fall between.
float smooth_drop(double edge, double width, double x);
