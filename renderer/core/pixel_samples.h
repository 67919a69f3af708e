// Where in a pixel its samples fall: the first at the centre, the others well spread around it.
#pragma once

namespace stand_in {

struct SampleOffset {
    double x, y; // from the pixel's centre, each in [-0.5, 0.5)
};

// Sample `index` of a pixel: 0 is the centre; the others follow a two-dimensional
// low-discrepancy sequence (the R2 sequence, which spreads any count evenly) anchored at the
// centre and turned by one of the square's eight symmetries, `symmetry` (0..7), drawn per pixel
// so that neighbouring pixels do not repeat one pattern.
SampleOffset pixel_sample(int index, unsigned symmetry);

} // namespace stand_in
