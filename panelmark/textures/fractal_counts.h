// Iteration counts of FractTxt's four complex iterations, started from the point (x, y): the last
// iteration (counting from 1) after which |z|^2 lay below the threshold, 0 when none did.
#pragma once

int julia_count(double x, double y, double threshold);      // z <- z^2 + (0.27334, 0.00642)
int newton3_count(double x, double y, double threshold);    // Newton's method for z^3 = -1
int newton4_count(double x, double y, double threshold);    // Newton's method for z^4 = -1
int mandelbrot_count(double x, double y, double threshold); // z <- z^2 + (x, y) from 0
