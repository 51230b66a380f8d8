#include "media/recording/record_cutter.h"

#include "media/streams/stream_source.h"

CRecordCutter::~CRecordCutter() {
    SetSource(nullptr);
}

void CRecordCutter::SetSource(CMediaStreamSource* source) {
    if (source)
        source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
    m_progress = Progress();
    m_rangeStart = COleDateTime();
    m_rangeEnd = COleDateTime();
    m_startSet = m_endSet = false;
}
