/*
 * Holds the dialog's state in two coordinate systems: m_itemFrame and m_windowFrame give the full
 * area in item units and in picture pixels, m_value and m_windowRegion the selection within them.
 * The player announces its decoder through OnDecoderCreated; from then on RegionOverlayCallback
 * feeds DrawRegion and OnVideoMouse, and the latter drives the private drag methods.
 */
#pragma once
// The rectangle region selector: the user drags one rectangle (the motion-detection area) over the
// camera's live picture; OK stores it into the rectangle item of the page's view cache.

#include "media/players/media_player.h"
#include "platform/win/rect.h"
#include "ui/popup_dialog.h"

#include <memory>

class CDeviceParamCache;
class CParamItem;
class CStreamMediaPlayer;
class QPainter;

class CRectRegionSelDlg : public CPopupDialog, public CMediaPlayerNotifyReceiver {
public:
    enum { IDD = 285, IDC_PICTURE = 1930 };

    CRectRegionSelDlg(CParamItem* region, CDeviceParamCache* cache, QWidget* parent = nullptr);
    ~CRectRegionSelDlg() override;

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    void OnDecoderCreated(CMediaPlayer* player) override;

    static int RegionOverlayCallback(CMediaPlayer* player, int type, void* target, void* user);
    void DrawRegion(QPainter* painter) const;
    void OnVideoMouse(UINT message, LPARAM lParam);

    const RECT& GetValue() const { return m_value; }
    const RECT& GetWindowRegion() const { return m_windowRegion; }
    const RECT& GetWindowFrame() const { return m_windowFrame; }
    CStreamMediaPlayer* GetPlayer() const { return m_player.get(); }
    bool IsDragging() const { return m_dragging; }
    bool IsOverlayInstalled() const { return m_overlayInstalled; }

private:
    void BeginDrag(int x, int y);
    void DragTo(int x, int y);
    void EndDrag();
    QWidget* VideoOutput() const;
    void InvalidateVideo();

    // The dialog deletes neither the item nor the cache; both must stay valid while it is in use.
    CParamItem* m_region;
    CDeviceParamCache* m_cache;
    std::unique_ptr<CStreamMediaPlayer> m_player;
    RECT m_value{};
    RECT m_windowRegion{};
    RECT m_windowFrame{};
    RECT m_itemFrame{};
    bool m_dragging = false;
    // Keeps a second decoder notice from installing the overlay again; cleared in OnDestroy.
    bool m_overlayInstalled = false;
    // Where the button went down, in picture pixels; DragTo spans the rectangle from here.
    int m_anchorX = 0;
    int m_anchorY = 0;
};
