// The fur file of an instance and frame: line 1 is skipped, line 2 holds a word and the hair
// count, then each hair gives its segment count and its points, the root first.
#include "fur_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "accessors.h"
#include "fur_memory.h"
#include "strand_files.h"
#include "strand_tokens.h"

namespace {

// Segment counts travel as signed 16-bit values.
constexpr long long most_segments = 32767;
// Line 2 is looked at up to this many characters; the rest of a longer line is skipped.
constexpr std::size_t longest_count_line = 1023;
// Hair storage starts at this many records (or the count, if smaller) and doubles.
constexpr std::size_t first_hair_room = 1024;

// Line 1 is a title, skipped whatever its length.
void skip_line(std::FILE* file) {
    for (int c = std::getc(file); c != EOF && c != '\n'; c = std::getc(file)) {
    }
}

// Line 2 as "%s %d" reads it: a word, then the leading integer of the next word.
bool parse_hair_count(std::FILE* file, long long& count) {
    std::string line;
    for (int c = std::getc(file); c != EOF && c != '\n'; c = std::getc(file))
        if (line.size() < longest_count_line) line.push_back(static_cast<char>(c));
    std::size_t p = 0;
    auto skip_blanks = [&] {
        while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p])))
            ++p;
    };
    skip_blanks();
    if (p == line.size()) return false;
    while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p])))
        ++p;
    skip_blanks();
    const char* start = line.c_str() + p;
    char* end = nullptr;
    errno = 0;
    // strtoll stops at the first character that is no digit, so "hairs 250x" gives 250. With no
    // digits at all, end stays at start and the line is refused.
    count = std::strtoll(start, &end, 10);
    if (end == start) return false;
    // A count that overflows becomes either negative, which reads no hairs, or so large that the
    // file's end stops the reading.
    if (errno == ERANGE) count = count < 0 ? -1 : LLONG_MAX;
    return true;
}

class FurFileReader {
public:
    FurFileReader(std::FILE* file, const std::string& path, FurInstance* instance)
        : tokens_(file), path_(path), instance_(instance) {}

    // The hairs into the instance; false when memory ran out (nothing kept then).
    bool read_hairs(long long count) {
        using Result = StrandTokens::Result;
        // hair is the position in the file and serves the warnings; it runs further ahead of
        // hair_count once a hair has been left out.
        for (long long hair = 1; hair <= count; ++hair) {
            long long segments = 0;
            const Result result = tokens_.next_integer(segments, 10);
            if (result != Result::number) return report_stop(result, hair);
            // Reading stops here, but the hairs before this one stay and the return is true, as
            // with a file that ends early.
            if (segments > most_segments) {
                mi_warning("Fur file \"%s\": hair %lld has %lld segments, more than the %lld a "
                           "hair can hold; %d complete hairs kept\n",
                           path_.c_str(), hair, segments, most_segments, instance_->hair_count);
                return true;
            }
            FurHair read{};
            // A negative count is stored as -1, so that a large negative number does not turn into
            // some other value in 16 bits.
            read.segment_count = static_cast<int16_t>(std::max(segments, -1LL));
            // A hair has one point more than it has segments: 3 give 4, 0 gives the root alone,
            // and a negative count gives none.
            const int point_count = segments < 0 ? 0 : static_cast<int>(segments) + 1;
            if (!make_room() || !allocate_hair(read, point_count)) {
                release_fur_hair(read);
                return out_of_memory();
            }
            bool finite = true;
            for (int k = 0; k < point_count; ++k) {
                Vector3& p = read.points[k];
                for (float* coordinate : {&p.x, &p.y, &p.z}) {
                    const Result got = tokens_.next_float(*coordinate);
                    if (got != Result::number) {
                        release_fur_hair(read);
                        return report_stop(got, hair);
                    }
                    // The remaining coordinates are still read after one that is not finite, so
                    // the next hair starts at its own segment count.
                    finite = finite && std::isfinite(*coordinate);
                }
            }
            if (!finite) {
                release_fur_hair(read);
                ++refused_;
                continue;
            }
            // The copy hands the hair's arrays over to the instance, so read must not be released
            // after this.
            instance_->hairs[instance_->hair_count++] = read;
        }
        return true;
    }

    int refused() const { return refused_; }

private:
    // Ensures room for one more hair, with capacity going 1024, 2048, 4096. The instance's pointer
    // and room_ change only once the larger array exists.
    bool make_room() {
        const std::size_t used = static_cast<std::size_t>(instance_->hair_count);
        if (used < room_) return true;
        const std::size_t grown = room_ == 0 ? first_hair_room : room_ * 2;
        FurHair* hairs = room_ == 0 ? fur_allocate<FurHair>(grown)
                                    : fur_grow(instance_->hairs, room_, grown);
        if (!hairs) return false;
        instance_->hairs = hairs;
        room_ = grown;
        return true;
    }

    // On failure, arrays already made stay in hair for the caller to release. length_params gets
    // one entry per segment and none for the tip, whose fraction is taken as 1 in the build.
    bool allocate_hair(FurHair& hair, int point_count) {
        if (point_count > 0) {
            hair.points = fur_allocate<Vector3>(point_count);
            if (!hair.points) return false;
            if (point_count > 1) {
                hair.length_params = fur_allocate<float>(point_count - 1);
                if (!hair.length_params) return false;
            }
        }
        if (instance_->shadow_count > 0) {
            hair.tip_shadow = fur_allocate<float>(instance_->shadow_count);
            hair.root_shadow = fur_allocate<float>(instance_->shadow_count);
            if (!hair.tip_shadow || !hair.root_shadow) return false;
            hair.tip_shadow[0] = -1;
            hair.root_shadow[0] = -1;
        }
        return true;
    }

    // Returns true whatever the reason, since the hairs read so far remain usable; the false from
    // out_of_memory makes read_fur_stream release the contents instead.
    bool report_stop(StrandTokens::Result result, long long hair) {
        if (result == StrandTokens::Result::end)
            mi_warning("Fur file \"%s\" ends early, in hair %lld: %d complete hairs kept\n",
                       path_.c_str(), hair, instance_->hair_count);
        else
            mi_warning("Fur file \"%s\": \"%.40s\" in hair %lld is not a number: %d complete "
                       "hairs kept\n",
                       path_.c_str(), tokens_.token().c_str(), hair, instance_->hair_count);
        return true;
    }

    bool out_of_memory() {
        mi_warning("Fur file \"%s\": no memory for more than %d hairs; the fur has none\n",
                   path_.c_str(), instance_->hair_count);
        return false;
    }

    StrandTokens tokens_;
    const std::string& path_;
    FurInstance* instance_;
    std::size_t room_ = 0;
    int refused_ = 0;
};

// The per-hair arrays that the texture choices need, and the grid's cells; false when memory
// ran out.
bool make_instance_arrays(FurInstance* instance, const FurVolParams& copy) {
    // The arrays are sized by the final hair count, so this runs only after the reading.
    const std::size_t hairs = static_cast<std::size_t>(instance->hair_count);
    if (hairs > 0) {
        if (copy.density_texture != 0 && !(instance->keep = fur_allocate<int>(hairs)))
            return false;
        if (copy.thickness_texture != 0 &&
            !(instance->thickness_scale = fur_allocate<float>(hairs)))
            return false;
        if (copy.tip_color_texture != 0 && !(instance->tip_colors = fur_allocate<Color>(hairs)))
            return false;
    }
    const int r = copy.grid_resolution;
    instance->cells_per_axis = r;
    // A resolution of 100 gives 1000000 cells; the int product fits up to 1290.
    instance->cell_count = r * r * r;
    // The cells come last and mark success: furVol and build_pending_fur_instances pass over an
    // instance whose cells are null. A fur with no hairs still gets them.
    instance->cells = fur_allocate<FurCell>(static_cast<std::size_t>(instance->cell_count));
    return instance->cells != nullptr;
}

} // namespace

void read_fur_stream(std::FILE* file, const std::string& path, FurInstance* instance,
                     const FurVolParams& copy) {
    // Must precede the reading, because allocate_hair sizes each hair's shadow arrays by it.
    instance->shadow_count = std::max(copy.lights.count, 0);
    skip_line(file);
    long long count = 0;
    if (!parse_hair_count(file, count)) {
        mi_warning("Fur file \"%s\": line 2 holds no hair count; the fur has no hairs\n",
                   path.c_str());
        count = 0;
    }
    mi_info("Number of Hairs : %lld\n", count);
    FurFileReader reader(file, path, instance);
    bool kept = reader.read_hairs(count);
    if (kept && !make_instance_arrays(instance, copy)) {
        mi_warning("Fur file \"%s\": no memory for the grid of %d hairs; the fur has none\n",
                   path.c_str(), instance->hair_count);
        kept = false;
    }
    if (!kept) {
        release_fur_contents(instance);
        return;
    }
    if (reader.refused() > 0)
        mi_warning("Fur file \"%s\": %d hairs with a coordinate that is not finite are left "
                   "out\n",
                   path.c_str(), reader.refused());
    // Hairs stored with -1 segments count as 0 here, so they do not lower the sum.
    long long segments = 0;
    for (int i = 0; i < instance->hair_count; ++i)
        segments += std::max<int>(instance->hairs[i].segment_count, 0);
    mi_info("Number of Segments : %lld\n", segments);
    mi_info("File Read\n");
}

// Takes the name from copy, because furVol_init clears fur_file in the instance's own parameters.
// On an early return the instance gets no cells, and furVol then draws nothing for it.
void read_fur_file(RenderState* state, FurInstance* instance, const FurVolParams& copy) {
    if (copy.fur_file == nullptr || *copy.fur_file == '\0') {
        mi_warning("furVol: no fur file is named; the fur has no hairs\n");
        return;
    }
    const int frame = copy.use_frame ? copy.frame : state->camera->frame_number;
    const std::string path = strand_file_name(copy.fur_file, frame);
    mi_info("Filename : %s\n", path.c_str());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"),
                                                         std::fclose);
    if (!file) {
        mi_info("Cannot open fur file: %s\n", path.c_str());
        return;
    }
    read_fur_stream(file.get(), path, instance, copy);
}
