// furVol's rendering.
#include "KX_FurVol.h"

int render_fur(FurCall&) {
    return 1;
}
