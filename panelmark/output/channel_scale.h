// Frame-buffer values to file values: clamped to the range first, a NaN counting as 0.
#pragma once

// value in [0, 1] scaled by `full` (255 or 65535), truncated towards zero.
inline unsigned scaled_channel(float value, double full) {
    if (!(value > 0.0f)) return 0; // also a NaN
    if (value >= 1.0f) return static_cast<unsigned>(full);
    return static_cast<unsigned>(static_cast<double>(value) * full);
}

// A grey level computed in floating point, clamped to a byte.
inline unsigned char clamped_grey(float grey) {
    if (!(grey > 0.0f)) return 0; // also a NaN
    if (grey > 255.0f) return 255;
    return static_cast<unsigned char>(grey);
}
