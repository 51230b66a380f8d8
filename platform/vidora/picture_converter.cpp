/*
 * Turns a decoded picture into 32-bit RGB rows at the requested size, by one of two routes picked
 * from its pixel format. Planar 4:2:0 is shrunk, colour-converted and enlarged in that order, with
 * the steps that the sizes don't need left out; the rest is done in one libswscale pass. The
 * intermediate buffers and the scaler context stay in the object between calls and have no lock,
 * so one instance serves one thread at a time.
 */
#include "platform/vidora/picture_converter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace vidora {

CPictureConverter::~CPictureConverter() {
    sws_freeContext(m_other);
}

bool CPictureConverter::Convert(const AVFrame* picture, uint8_t* out, int stride, int width, int height) {
    if (picture == nullptr || out == nullptr || width <= 0 || height <= 0 || picture->width <= 0 ||
        picture->height <= 0) {
        return false;
    }
    switch (picture->format) {
    // Both formats have the same plane layout and differ in value range, so the flag changes
    // nothing but the conversion function chosen later.
    case AV_PIX_FMT_YUV420P:
        return ConvertI420(picture, false, out, stride, width, height);
    case AV_PIX_FMT_YUVJ420P:
        return ConvertI420(picture, true, out, stride, width, height);
    default:
        return ConvertOther(picture, out, stride, width, height);
    }
}

bool CPictureConverter::ConvertI420(const AVFrame* picture, bool fullRange, uint8_t* out, int stride, int width,
                                    int height) {
    const int sourceWidth = picture->width;
    const int sourceHeight = picture->height;
    // Converted at the smaller size each way: fewer pixels go through the colour conversion.
    const int middleWidth = std::min(sourceWidth, width);
    const int middleHeight = std::min(sourceHeight, height);
    // Each axis is decided separately, so both flags can be set: 1920x1080 into 960x1200 gives a
    // middle size of 960x1080, shrunk across as YUV and then stretched down as RGB.
    const bool down = middleWidth != sourceWidth || middleHeight != sourceHeight;
    const bool up = middleWidth != width || middleHeight != height;

    const uint8_t* y = picture->data[0];
    const uint8_t* u = picture->data[1];
    const uint8_t* v = picture->data[2];
    int yStride = picture->linesize[0];
    int uStride = picture->linesize[1];
    int vStride = picture->linesize[2];
    if (down) {
        // Rounded up so that an odd last column or row still has chroma: a width of 5 needs 3
        // samples.
        const int chromaWidth = (middleWidth + 1) / 2;
        const int chromaHeight = (middleHeight + 1) / 2;
        const size_t lumaBytes = size_t(middleWidth) * size_t(middleHeight);
        const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaHeight);
        m_scaledYuv.resize(lumaBytes + 2 * chromaBytes);
        uint8_t* scaledY = m_scaledYuv.data();
        uint8_t* scaledU = scaledY + lumaBytes;
        uint8_t* scaledV = scaledU + chromaBytes;
        // Box averages every source pixel, as a scaler's area filter does when it shrinks by more than
        // half; below that it is bilinear.
        if (libyuv::I420Scale(y, yStride, u, uStride, v, vStride, sourceWidth, sourceHeight, scaledY, middleWidth,
                              scaledU, chromaWidth, scaledV, chromaWidth, middleWidth, middleHeight,
                              libyuv::kFilterBox) != 0) {
            return false;
        }
        y = scaledY;
        u = scaledU;
        v = scaledV;
        yStride = middleWidth;
        uStride = vStride = chromaWidth;
    }
    // Without enlargement the middle size equals the requested size, so the conversion writes
    // straight into the caller's rows and m_rgb is left alone.
    uint8_t* rgb = out;
    int rgbStride = stride;
    if (up) {
        rgbStride = middleWidth * 4;
        m_rgb.resize(size_t(rgbStride) * size_t(middleHeight));
        rgb = m_rgb.data();
    }
    const auto convert = fullRange ? libyuv::J420ToARGB : libyuv::I420ToARGB;
    if (convert(y, yStride, u, uStride, v, vStride, rgb, rgbStride, middleWidth, middleHeight) != 0) {
        return false;
    }
    if (up && libyuv::ARGBScale(rgb, rgbStride, middleWidth, middleHeight, out, stride, width, height,
                                libyuv::kFilterBilinear) != 0) {
        return false;
    }
    return true;
}

bool CPictureConverter::ConvertOther(const AVFrame* picture, uint8_t* out, int stride, int width, int height) {
    // The call hands back the same context while sizes and format stay the same, and otherwise
    // frees it and builds another. Its result must therefore replace m_other, even when it is
    // null.
    m_other = sws_getCachedContext(m_other, picture->width, picture->height, AVPixelFormat(picture->format),
                                   width, height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_other == nullptr) {
        return false;
    }
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int lines[4] = {stride, 0, 0, 0};
    sws_scale(m_other, picture->data, picture->linesize, 0, picture->height, planes, lines);
    return true;
}

} // namespace vidora
