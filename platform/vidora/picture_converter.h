#pragma once
// Decoded pictures to RGB32 at a pane's size. I420 (limited or full range) goes through libyuv's SIMD
// rows and is converted at the smaller of the picture's and the pane's size: scaled down as YUV
// before the conversion, scaled up as RGB after it. Other layouts go through libswscale.

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace vidora {

class CPictureConverter {
public:
    CPictureConverter() = default;
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // Writes the picture scaled to width x height as RGB32 (0xffRRGGBB words) into rows of stride
    // bytes at out; false when the picture's layout cannot be converted.
    bool Convert(const AVFrame* picture, uint8_t* out, int stride, int width, int height);

private:
    bool ConvertI420(const AVFrame* picture, bool fullRange, uint8_t* out, int stride, int width, int height);
    bool ConvertOther(const AVFrame* picture, uint8_t* out, int stride, int width, int height);

    std::vector<uint8_t> m_scaledYuv; // the picture scaled down, before its conversion
    std::vector<uint8_t> m_rgb;       // the picture converted, before it is scaled up
    SwsContext* m_other = nullptr;
};

} // namespace vidora
