#pragma once
// The flash log tab of the device log page: counts the records the camera keeps in its flash for a
// time span, then pages through them 50 at a time, each page asked of the camera when it is shown.

#include "setup/ipc/log_tab_dlg.h"

#include <cstdint>
#include <string>
#include <vector>

class CParamConfigPage;

class CFlashLogDlg : public CLogTabDlg {
public:
    enum { IDD = 282 };
    static constexpr int kPageSize = 50;

    // One record of a page: the device's wall-clock time, two bytes kept as they came, the text in
    // the code page.
    struct Record {
        uint32_t time = 0;
        uint16_t kept = 0;
        std::string text;
    };

    // The owner page's device is the one asked.
    explicit CFlashLogDlg(CParamConfigPage* owner, QWidget* parent = nullptr);
    ~CFlashLogDlg() override;

    BOOL OnInitDialog() override;

    void Query();
    bool LoadPage(int page);
    void Clear();

    int GetTotal() const { return m_total; }
    // The 16-byte query as last sent.
    const uint8_t* GetQuery() const { return m_query; }

protected:
    void OnQueryClicked() override { Query(); }
    bool ShowPage(int page) override { return LoadPage(page); }

private:
    static void OnRecords(int handle, const void* records, int count, int recordSize, void* user);
    int Session() const;
    void ShowQueryFailed(const char* call, int code);

    CParamConfigPage* m_owner;
    std::vector<Record> m_records;
    int m_total = 0;
    uint8_t m_query[16] = {};
};
