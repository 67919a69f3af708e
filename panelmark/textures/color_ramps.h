// The ramps PsychoTxt cycles saturation, value and hue with. Over [a, b] with m = (a + b) / 2 and
// a soft zone of `width` inside each end of a half; where the soft zone vanishes, a hard step.
#pragma once

// c at a, rising smoothly to d at m, and mirrored back down to c at b.
float triangle_ramp(double a, double b, double c, double d, double width, double x);

// c to d over the first half, then d to 2d - c over the second: two smooth stairs.
float stair_ramp(double a, double b, double c, double d, double width, double x);
