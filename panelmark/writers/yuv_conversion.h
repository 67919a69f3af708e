// The 4:2:2 conversion of one pair of pixels at a time, with what it carries from pair to pair.
#pragma once

#include <cstdint>

struct YuvPixel {
    int r, g, b;
};

class YuvEncoder {
  public:
    // Stores Cb, Y0, Cr, Y1 of the pair (p, q).
    void pair(YuvPixel p, YuvPixel q, uint8_t* out) {
        const int y0_sum = luma_remainder_ + luma(p);
        luma_remainder_ = y0_sum & 0xFFFF;
        const int y1_sum = luma_remainder_ + luma(q);
        luma_remainder_ = y1_sum & 0xFFFF;

        const int cb_quarter = weigh(q, -2426, -4765, 7191);
        const int cb_sum =
            cb_remainder_ + last_cb_quarter_ + weigh(p, -4853, -9530, 14383) + cb_quarter;
        cb_remainder_ = cb_sum & 0xFFFF;
        last_cb_quarter_ = cb_quarter;

        const int cr_quarter = weigh(q, 7193, -6023, -1170);
        const int cr_sum =
            cr_remainder_ + last_cr_quarter_ + weigh(p, 14386, -12046, -2340) + cr_quarter;
        cr_remainder_ = cr_sum & 0xFFFF;
        last_cr_quarter_ = cr_quarter;

        out[0] = static_cast<uint8_t>((cb_sum >> 16) + 128);
        out[1] = static_cast<uint8_t>((y0_sum >> 16) + 16);
        out[2] = static_cast<uint8_t>((cr_sum >> 16) + 128);
        out[3] = static_cast<uint8_t>((y1_sum >> 16) + 16);
    }

  private:
    static int weigh(YuvPixel p, int r, int g, int b) { return r * p.r + g * p.g + b * p.b; }
    static int luma(YuvPixel p) { return weigh(p, 16829, 33039, 6416); }

    int luma_remainder_ = 0;
    int cb_remainder_ = 0;
    int cr_remainder_ = 0;
    int last_cb_quarter_ = 0;
    int last_cr_quarter_ = 0;
};
