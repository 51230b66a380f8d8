#pragma once
// The stream sources that are open, with one shared no-data timer. Held by the UI thread's service
// context.

class CActiveSourceList {
public:
    CActiveSourceList() = default;
    CActiveSourceList(const CActiveSourceList&) = delete;
    CActiveSourceList& operator=(const CActiveSourceList&) = delete;
};
