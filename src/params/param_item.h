#pragma once

#include <cstdint>

class CParamDir;

// One device parameter of the parameter model. Only the state that the directories and the device
// need so far is here: the value kinds, values and their setters come with the parameter model.
class CParamItem {
public:
    enum Flags : uint32_t {
        kReadOnly = 0x01,
        kValid = 0x02,
        kSupported = 0x04,
        kEnabled = 0x08,
        kAlias = 0x10,
        kDirty = 0x20,
    };

    explicit CParamItem(int id) : m_id(id) {}

    int GetId() const { return m_id; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsValid() const { return m_flags & kValid; }
    bool IsSupported() const { return m_flags & kSupported; }
    bool IsDirty() const { return m_flags & kDirty; }

    CParamDir* GetDir() const { return m_dir; }
    void SetDir(CParamDir* dir) { m_dir = dir; }
    CParamItem* GetUpstream() const { return m_upstream; }
    void SetUpstream(CParamItem* upstream) { m_upstream = upstream; }

    // Forgets the value read from the device so the next load reads it again.
    void Invalidate() { m_flags = (m_flags & ~(kValid | kDirty)) | kSupported; }

    void SetFlags(uint32_t set, uint32_t clear) { m_flags = (m_flags & ~clear) | set; }

private:
    CParamDir* m_dir = nullptr;
    CParamItem* m_upstream = nullptr;
    uint32_t m_flags = kSupported | kEnabled;
    int m_id;
};
