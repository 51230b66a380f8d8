#pragma once

#include "media/streams/qor_frame.h"

class CRawFrameParser;

// Hands a recorder the frame in the format it writes: the frame itself when the formats match, else
// an own record frame built by the embedded builder. The data is always borrowed.
class CFrameBuilder {
public:
    CFrameBuilder(int targetFormat, const CRawFrameParser& frame);
    virtual ~CFrameBuilder() = default;

    IFrameBuilder* GetBuilder() const { return m_active; }
    int GetLength() const { return m_length; }
    const void* GetData() const { return m_data; }

private:
    CQorFrameBuilder m_qorBuilder;
    IFrameBuilder* m_active = nullptr;
    int m_length = 0;
    const void* m_data = nullptr;
};
