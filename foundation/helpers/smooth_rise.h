// The rising smooth step.
#pragma once

// 0 below edge - width, 1 above edge, a smooth cubic between.
double smooth_rise(double edge, double width, double x);
