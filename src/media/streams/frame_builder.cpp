/*
 * Borrows the source frame when its format already matches, otherwise only sizes a record frame;
 * any other target leaves length 0 and data null.
 */
#include "media/streams/frame_builder.h"

#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_format.h"

CFrameBuilder::CFrameBuilder(int targetFormat, const CRawFrameParser& frame) {
    if (targetFormat == frame.GetFrameFormat()) {
        m_data = frame.GetFrame();
        m_length = frame.GetLength();
        return;
    }
    if (targetFormat == kFrameFormatRecord) {
        m_active = &m_qorBuilder;
        m_length = m_qorBuilder.Prepare(frame);
    }
}
