// Developer tool: shows every skinned control of the program in the shipped skin and language, so
// the look can be checked by eye. Not shipped.
//
// tessaron-gallery [--language ID] [--screenshot FILE.png] [--grid PANES [--grid-mode MODE]] [--params]
//
// With --grid the main view is the live-view grid with that many panes, the second one focused;
// modes 1 to 3 maximise the focused pane, put the grid or the focused pane full screen. With --params
// it shows the parameter controls in their four looks, bound to a camera simulated in this process.
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "device_tree/pell_tree_ctrl.h"
#include "gallery_params.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/devices/region.h"
#include "shell/header_pane_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui/controls/drop_down_button.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/heading_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/quad_grid_ctrl.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"
#include "ui/folding_pane_dlg.h"
#include "ui/list_column_sizer.h"
#include "ui/popup_dialog.h"
#include "ui/side_pane.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QTimer>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolTip>

#include <memory>
#include <vector>

namespace {

// The order is part of the contract: the side pane builds its buttons by walking this array, and
// its ApplySkin pairs button i with entry i. Index 5, the button shown as checked, is therefore
// the 10-pane one. Each count also forms part of a string key and a bitmap key, so a new count
// needs both resources in the skin and language.
const int kDisplayCounts[] = {1, 4, 6, 8, 9, 10, 16, 25, 36};

// GetFont fills in a font that starts as the application default, and its result is not looked at
// here. Callers can adjust the returned copy, as the header does with the pixel size.
QFont SkinFont(const char* key) {
    QFont font;
    CAppearanceManager::GetInstance().GetFont(&font, QString::fromLatin1(key));
    return font;
}

QColor SkinColor(const char* key) {
    // A COLORREF keeps red in its lowest byte, the reverse of the order in a QRgb, so it goes
    // through ColorFromRef instead of straight into a QColor. White is the fallback handed to the
    // lookup.
    return ColorFromRef(
        CAppearanceManager::GetInstance().GetColor(QString::fromLatin1(key), RGB(255, 255, 255)));
}

// A device that is never logged in; the gallery sets the state it shows.
class CGalleryDevice : public CCorvia20Device {
public:
    // With the default of -1, noAccessChannel matches no channel index, so no channel of the
    // device is locked.
    CGalleryDevice(int type, const char* name, const char* model, int channels, uint32_t state,
                   int noAccessChannel = -1)
        : CCorvia20Device(Record(type, name, model, channels, noAccessChannel)) {
        // The state is put in by hand once the base object exists, because no login will ever set
        // it.
        SetStateWord(state);
        SetDisplayAddress(QStringLiteral("127.0.0.%1").arg(20 + channels));
    }

private:
    // Static because it runs as an argument of the base class constructor, when no part of this
    // object exists yet. It must not use members of the device.
    static DeviceRecord Record(int type, const char* name, const char* model, int channels,
                               int noAccessChannel) {
        DeviceRecord record;
        record.info.deviceType = type;
        record.info.name = QString::fromUtf8(name);
        record.info.model = QString::fromLatin1(model);
        // The last number of the address is 20 plus the channel count, the same sum as in the
        // constructor, so a three-channel device ends in 23. The two one-channel cameras share an
        // ending of 21; nothing connects to these addresses, they are only shown.
        record.info.address = QStringLiteral("127.0.0.%1").arg(20 + channels);
        record.info.channelCount = channels;
        for (int i = 0; i < channels; ++i) {
            ChannelInfoRecord channel = ChannelInfoRecord::Default(i);
            // A one-channel device passes its own name to its channel, so a camera reads the same
            // on both levels. With more channels the names count from 1 while the index counts
            // from 0: index 1 is "Camera 2".
            channel.name = channels == 1 ? record.info.name : QStringLiteral("Camera %1").arg(i + 1);
            channel.orderInRegion = i;
            // Permission is 0 for the one locked channel and -1, all bits set, for the others.
            channel.operatePermit = i == noAccessChannel ? 0 : -1;
            record.channels.push_back(channel);
        }
        return record;
    }
};

// One folding section of the side pane with its own content.
class CGallerySection : public CFoldingPaneDlg {
public:
    CGallerySection(UINT id, const char* titleKey, QWidget* parent)
        : CFoldingPaneDlg(id, parent), m_titleKey(titleKey) {}
    // The title is looked up by its key on each call and not kept as text, so calling this again
    // after a language change gives the new wording.
    void ApplyTexts() override { SetTitleFromKey(this, QString::fromLatin1(m_titleKey)); }
    // Transparent sliders ask for the background they stand on: the section's body colour.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // The cast is made before the kind of notification is known. Only hdr may be read until
        // the code has matched, since other notifications point to records without a dc field.
        const auto* record = reinterpret_cast<const NMSLIDERPAINT*>(lParam);
        if (record->hdr.code == NM_SLIDER_PAINTBKGND) {
            record->dc->fillRect(record->dc->window(), SkinColor("ID_color_panel_bkgnd"));
            return TRUE;
        }
        return CFoldingPaneDlg::OnNotify(wParam, lParam, result);
    }

private:
    // Only the pointer is kept, so the string must outlive the section. The callers pass string
    // literals.
    const char* m_titleKey;
};

// The header strip: the skin's header bar with the title and the language choice.
class CGalleryHeader : public CContainerBar {
public:
    explicit CGalleryHeader(QWidget* parent) : CContainerBar(108, parent, BACKGROUND_TRANSPARENT) {
        m_title = new QLabel(this);
        m_languageLabel = new QLabel(this);
        m_languages = new CSpComboBox(this, 1200);
        CAppearanceManager& manager = CAppearanceManager::GetInstance();
        // A null name marks the end of the language list. Items are added in the manager's order,
        // so the combo index is the language index, which both setCurrentIndex and the handler
        // below depend on.
        for (int i = 0; !manager.GetLanguageName(i).isNull(); ++i)
            m_languages->addItem(manager.GetLanguageName(i));
        m_languages->setCurrentIndex(manager.GetCurrentLanguage());
        // Connected only after the combo is filled and the current language is selected. Both
        // steps change the index, and with the handler already in place, filling the list would
        // switch the program to the first language.
        QObject::connect(m_languages, &QComboBox::currentIndexChanged, m_languages,
                         [](int index) { CAppearanceManager::GetInstance().SetLanguage(index); });
    }
    void ApplySkin() override {
        m_background.LoadFromSkin(QStringLiteral("header_pane"));
        QFont font = SkinFont("ID_font_heading");
        // The strip uses the skin's heading face but fixes its size in pixels, so the title fits
        // the strip whatever size the skin gives.
        font.setPixelSize(18);
        m_title->setFont(font);
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText, SkinColor("ID_color_text"));
        m_title->setPalette(pal);
        m_languageLabel->setPalette(pal);
        RecalcLayout();
    }
    void ApplyTexts() override {
        m_title->setText(
            QStringLiteral("TESSARON  \u2022  ") +
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_gallery_title")));
        m_languageLabel->setText(
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_gallery_language")));
    }
    void RecalcLayout() override {
        m_title->setGeometry(18, 0, 520, height() - 2);
        // Combo and label hang on the right edge. At a width of 1180 the combo covers 1010 to 1160
        // and the label 910 to 1004, leaving 6 pixels between them; in a strip 56 high the combo
        // starts at 15.
        m_languages->setGeometry(width() - 170, (height() - 26) / 2, 150, 26);
        m_languageLabel->setGeometry(width() - 270, 0, 94, height() - 2);
        m_languageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    QLabel* m_title;
    QLabel* m_languageLabel;
    CSpComboBox* m_languages;
};

// The side pane with two folding sections: the split-screen buttons and the image sliders.
class CGallerySidePane : public CSidePane {
public:
    explicit CGallerySidePane(QWidget* parent) : CSidePane(parent) {}
    // The tree goes before the devices it shows.
    ~CGallerySidePane() override { delete m_tree; }

    // Builds the sections before their contents, because each control takes its section as parent
    // and is owned by it. The section ids 4101 to 4103 are the ones OnNotify recognises, so they
    // have to change together.
    void CreateChildDialogs() override {
        m_layouts = new CGallerySection(4101, "ID_string_gallery_layouts", this);
        m_image = new CGallerySection(4102, "ID_string_gallery_image", this);
        m_layouts->Create(this);
        m_image->Create(this);
        int i = 0;
        for (int count : kDisplayCounts) {
            // Button ids run from 2001 to 2036, the drop-down is 2100 and the sliders are 2200 to
            // 2203, so the ranges do not meet.
            auto* button = new CBitmapButtonEx(m_layouts, 2000 + count, BS_AUTOCHECKBOX);
            button->m_autoSize = TRUE;
            m_displayButtons.push_back(button);
            button->show();
            ++i;
        }
        m_dropDown = new CDropDownButton(m_layouts, 2100);
        m_dropDown->m_autoSize = TRUE;
        // Items are keyed by the pane count, not by position, which is why SelectItem(16) below
        // picks the 16-pane entry. The 6 is the image count that ApplySkin later hands to
        // SetBitmap.
        for (int count : kDisplayCounts)
            m_dropDown->m_items[count] = {QStringLiteral("ID_string_tooltip_%1_display").arg(count),
                                          QStringLiteral("btn_%1_display").arg(count), 6};
        m_dropDown->SelectItem(16);
        m_dropDown->show();
        for (int k = 0; k < 4; ++k) {
            auto* label = new QLabel(m_image);
            auto* slider = new CBitmapSliderCtrl(FALSE, m_image, 2200 + k);
            // Read from the skin once, at creation, so the skin has to be loaded before the window
            // is made; main does it in that order.
            slider->m_transparent = CAppearanceManager::GetInstance().GetLayoutInt(
                                        QStringLiteral("ID_Layout_gen_para_ad_slider_transparent")) != 0;
            slider->SetRange(0, 255);
            // Spreads the thumbs over the range so the sliders look different: 60, 105, 150 and
            // 195 out of 255.
            slider->SetPos(60 + k * 45);
            label->show();
            slider->show();
            m_sliderLabels.push_back(label);
            m_sliders.push_back(slider);
        }
        m_devicesSection = new CGallerySection(4103, "ID_string_gallery_devices", this);
        m_devicesSection->Create(this);
        m_tree = new CPellTreeCtrl(m_devicesSection, 1009);
        // Needs m_tree, since it both creates the sample devices and inserts them into the tree.
        FillDeviceTree();
        m_tree->show();
    }
    // A region with an online and an offline IP camera, a DVR in error and an NVR whose channels
    // show normal, no access and not linked.
    void FillDeviceTree() {
        m_region = std::make_unique<CRegion>(RegionRecord{1, QStringLiteral("Demo site"), 0, 0});
        m_devices.push_back(std::make_unique<CGalleryDevice>(kDeviceIPCamera, "Front door", "IPC", 1, 0x3));
        m_devices.push_back(std::make_unique<CGalleryDevice>(kDeviceIPCamera, "Car park", "IPC", 1, 0x1));
        m_devices.push_back(std::make_unique<CGalleryDevice>(kDeviceDVR, "Lobby DVR", "DVR", 2, 0x1));
        // The final argument locks channel index 1. Together with the video bit set on channel 0
        // below, and channel 2 left as it was created, the three channels show three different
        // looks.
        m_devices.push_back(std::make_unique<CGalleryDevice>(kDeviceNVR, "Warehouse NVR", "NVR", 3, 0x3, 1));
        // The devices are addressed by their place in the vector: 2 is the DVR, here and in
        // ShowDeviceTip, and 3 is the NVR. Inserting another device before them would shift both.
        m_devices[2]->SetStatusCode(2);
        CDevice* nvr = m_devices[3].get();
        nvr->GetChannel(0)->SetStateBits(0, kChannelVideoPresent);
        const HTREEITEM site = m_tree->InsertRegionItem(m_region.get(), TVI_ROOT);
        for (auto& device : m_devices) {
            // The tree is handed plain pointers; the objects stay owned by m_devices and m_region.
            // State and channel bits are set before this point, so the items are made from
            // finished devices.
            const HTREEITEM item = m_tree->InsertDeviceItem(device.get(), site);
            m_tree->Expand(item, TVE_EXPAND);
        }
        m_tree->Expand(site, TVE_EXPAND);
    }
    // Opens the tip of the DVR's first channel, as the pointer resting on it would.
    void ShowDeviceTip() {
        const HTREEITEM item = m_tree->FindItem(m_devices[2]->GetChannel(0));
        const QRect rect = m_tree->visualItemRect(m_tree->GetTreeItem(item));
        // Aims past the icon, at half the height of the row, so the point falls on the item's
        // text. visualItemRect gives viewport coordinates, so the event goes to the viewport and
        // not to the tree widget itself.
        const QPoint at = rect.topLeft() + QPoint(m_tree->iconSize().width() + 12, rect.height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, m_tree->viewport()->mapToGlobal(at));
        // sendEvent delivers the event before it returns, so the event can live on the stack.
        QApplication::sendEvent(m_tree->viewport(), &help);
    }
    void ApplySkin() override {
        CSidePane::ApplySkin();
        for (size_t i = 0; i < m_displayButtons.size(); ++i)
            m_displayButtons[i]->SetBitmap(6, QStringLiteral("btn_%1_display").arg(kDisplayCounts[i]));
        m_displayButtons[5]->SetCheck(TRUE);
        // With nothing selected there is no item, and the drop-down keeps the bitmap it has.
        if (const DropDownItem* item = m_dropDown->GetCurrentItem())
            m_dropDown->SetBitmap(item->imageCount, item->bitmapKey);
        for (CBitmapSliderCtrl* slider : m_sliders)
            slider->SetBitmaps(QStringLiteral("chn_gen_para_ad_slider_channel"),
                               QStringLiteral("chn_gen_para_ad_slider_thumb"));
        const QColor text = SkinColor("ID_color_text");
        for (QLabel* label : m_sliderLabels) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, text);
            label->setPalette(pal);
        }
        m_tree->LoadSkinIcons();
        QPalette treePalette = m_tree->palette();
        treePalette.setColor(QPalette::Base, SkinColor("ID_color_list_bkgnd"));
        treePalette.setColor(QPalette::Text, text);
        treePalette.setColor(QPalette::Highlight, SkinColor("ID_color_accent"));
        m_tree->setPalette(treePalette);
        // Runs last because the layout reads the button sizes and the sliders' natural sizes, and
        // so must see them after the new bitmaps are set.
        RecalcLayout();
    }
    void ApplyTexts() override {
        CSidePane::ApplyTexts();
        // One key per slider, in the order the sliders were created. The loop below is bounded by
        // the number of labels and not by this array, so a fifth slider needs a fifth key or the
        // read runs past the end.
        const char* keys[] = {"ID_string_brightness", "ID_string_contrast", "ID_string_saturation",
                              "ID_string_hue"};
        for (size_t i = 0; i < m_sliderLabels.size(); ++i)
            m_sliderLabels[i]->setText(
                CAppearanceManager::GetInstance().GetString(QString::fromLatin1(keys[i])));
        m_dropDown->UpdateText();
        // The tool tip copies the drop-down's text, so UpdateText has to come first or the tip
        // would show the previous language.
        m_toolTip.AddTool(m_dropDown, m_dropDown->text());
    }
    // Stacks the three sections from top to bottom, each starting below the actual bottom of the
    // one before, so folding one moves those under it. The controls inside a section are placed in
    // the section's own coordinates.
    void RecalcLayout() override {
        CSidePane::RecalcLayout();
        // A layout can be asked for before CreateChildDialogs has made the sections; there is
        // nothing to place then.
        if (m_layouts == nullptr)
            return;
        const CRect inner = GetInnerRect();
        const int top = m_layouts->GetMargins().top;
        int x = 10, y = top + 10;
        for (CBitmapButtonEx* button : m_displayButtons) {
            button->move(x, y);
            x += button->width() + 6;
            // Wraps when a next button of the same width would cross the right margin. With an
            // inner width of 260 and buttons 40 wide, x runs 10, 56, 102, 148, 194; the next would
            // be 240, and 240 + 40 exceeds 250, so five fit in a row. The drop-down then follows
            // the ninth button at x 194 in the second row.
            if (x + button->width() > inner.Width() - 10) {
                x = 10;
                y += button->height() + 6;
            }
        }
        m_dropDown->move(x, y);
        // The content height leaves out the top margin, where y started, and adds 10 pixels below
        // the drop-down. It is stored before GetPaneHeight is asked, so the pane is sized for the
        // new content.
        m_layouts->m_contentHeight = y + m_dropDown->height() + 10 - top;
        m_layouts->setGeometry(inner.left + 4, inner.top + 4, inner.Width() - 8, m_layouts->GetPaneHeight());
        // QRect::bottom() is the last row inside the rectangle, so adding 8 leaves 7 free pixels.
        // A pane from 4 with a height of 100 ends at 103, and the next one starts at 111.
        const int imageTop = m_layouts->geometry().bottom() + 8;
        y = m_image->GetMargins().top + 8;
        for (size_t i = 0; i < m_sliders.size(); ++i) {
            m_sliderLabels[i]->setGeometry(12, y, 90, 16);
            m_sliders[i]->setGeometry(104, y, m_sliders[i]->m_naturalWidth, m_sliders[i]->m_naturalHeight);
            y += 26;
        }
        // Four rows of 26 plus the 8 pixels above them give a content height of 112.
        m_image->m_contentHeight = y - m_image->GetMargins().top;
        m_image->setGeometry(inner.left + 4, imageTop, inner.Width() - 8, m_image->GetPaneHeight());
        const int devicesTop = m_image->geometry().bottom() + 8;
        const int treeTop = m_devicesSection->GetMargins().top + 4;
        // The device section takes the height that is left, but at least 60 pixels. With an inner
        // bottom of 700, a section top of 400 and a tree top of 30 it gets 262; in a low window
        // the minimum wins and the section runs past the pane's bottom.
        m_devicesSection->m_contentHeight = std::max(inner.bottom - devicesTop - treeTop - 8, 60);
        m_devicesSection->setGeometry(inner.left + 4, devicesTop, inner.Width() - 8,
                                      m_devicesSection->GetPaneHeight());
        m_tree->setGeometry(6, treeTop, m_devicesSection->width() - 12,
                            m_devicesSection->m_contentHeight - 4);
        // The content height above is computed the same way whether the section is folded or not,
        // so the tree keeps its full size. It has to be hidden explicitly when the section folds.
        m_tree->setVisible(!m_devicesSection->m_folded);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Takes fold requests only from the pane's own three sections; other notifications go to
        // the base class.
        if (header->code == NM_FOLD_REQUEST && header->idFrom >= 4101 && header->idFrom <= 4103) {
            CFoldingPaneDlg* pane = header->idFrom == 4101   ? static_cast<CFoldingPaneDlg*>(m_layouts)
                                    : header->idFrom == 4102 ? m_image
                                                             : m_devicesSection;
            pane->SetFolded(!pane->m_folded);
            // Folding only changes the section's state here; the new layout gives it its new
            // height and moves the sections below it.
            RecalcLayout();
            return TRUE;
        }
        return CSidePane::OnNotify(wParam, lParam, result);
    }
    CGallerySection* m_layouts = nullptr;
    CGallerySection* m_image = nullptr;
    std::vector<CBitmapButtonEx*> m_displayButtons;
    CDropDownButton* m_dropDown = nullptr;
    std::vector<QLabel*> m_sliderLabels;
    std::vector<CBitmapSliderCtrl*> m_sliders;
    CGallerySection* m_devicesSection = nullptr;
    CPellTreeCtrl* m_tree = nullptr;
    std::unique_ptr<CRegion> m_region;
    std::vector<std::unique_ptr<CGalleryDevice>> m_devices;
};

// The main view: tab strip, list, headings, inputs, grid, buttons, progress and icons.
class CGalleryMainView : public CBaseDialog {
public:
    explicit CGalleryMainView(QWidget* parent) : CBaseDialog(4200, parent, BACKGROUND_OPAQUE) {}

    void CreateChildDialogs() override {
        m_tabs = new CBitmapTabCtrl(this, 3000);
        m_list = new CListCtrlEx(this, 3001);
        // The sizer works on this list, so it gets the pointer before FillList captures the
        // columns.
        m_sizer.m_list = m_list;
        m_headingActive = new CHeadingCtrl(this, 3002);
        m_headingInactive = new CHeadingCtrl(this, 3003);
        m_edit = new CEditEx(this, 3004);
        m_combo = new CSpComboBox(this, 3005);
        m_grid = new CQuadGridCtrl(this, 3006);
        m_apply = new CBitmapButtonEx(this, 1);
        m_cancel = new CBitmapButtonEx(this, 2);
        m_progress = new QProgressBar(this);
        m_volume = new CBitmapSliderCtrl(TRUE, this, 3007);
        m_volumeLabel = new QLabel(this);
        m_gridLabel = new QLabel(this);
        m_iconsLabel = new QLabel(this);
        m_progress->setRange(0, 100);
        m_progress->setValue(64);
        m_progress->setTextVisible(false);
        m_edit->setText(QStringLiteral("192.168.1.64"));
        m_volume->SetRange(0, 100);
        m_volume->SetPos(70);
        m_volume->CreateToolTip();
        for (CBitmapButtonEx* button : {m_apply, m_cancel}) {
            button->m_stretchMode = 2;
            button->m_drawCaption = TRUE;
        }
    }
    // Pushes the skin's bitmaps, colours and fonts into the controls, then refills the list and
    // lays out again, since row colours and control sizes also come from the skin. It can be
    // called repeatedly.
    void ApplySkin() override {
        CAppearanceManager& m = CAppearanceManager::GetInstance();
        TabSkinRecord skin;
        skin.itemBitmap = QStringLiteral("layout_tab_item");
        skin.backgroundBitmap = QStringLiteral("layout_tab_bk");
        skin.scrollButtonBitmap = QStringLiteral("layout_tab_scroll_btn");
        RECT margins{};
        m.GetLayoutMargins(QStringLiteral("ID_Layout_tab_text_margins"), &margins);
        skin.textMarginLeft = margins.left;
        skin.textMarginTop = margins.top;
        skin.textMarginRight = margins.right;
        skin.textMarginBottom = margins.bottom;
        skin.overlap = m.GetLayoutInt(QStringLiteral("ID_Layout_tab_overlap"));
        // The same RECT serves a second lookup. The text margins had to be copied into the skin
        // record before this call overwrites them.
        m.GetLayoutMargins(QStringLiteral("ID_Layout_tab_strip_border"), &margins);
        m_tabs->m_marginLeft = margins.left;
        m_tabs->m_marginTop = margins.top;
        m_tabs->m_marginRight = margins.right;
        m_tabs->m_marginBottom = margins.bottom;
        // SetFonts takes the selected font by pointer, so it needs a named variable that lives
        // through the call.
        const QFont selected = SkinFont("ID_font_tab_selected");
        m_tabs->SetFonts(SkinFont("ID_font_tab_normal"), &selected);
        m_tabs->m_selectedTextColor = m.GetColor(QStringLiteral("ID_color_tab_selected_text"), 0);
        m_tabs->m_normalTextColor = m.GetColor(QStringLiteral("ID_color_tab_normal_text"), 0);
        m_tabs->SetSkin(skin);

        // Both headings get the full set of active and inactive colours. They look different only
        // because SetActive is called on the first one below.
        for (CHeadingCtrl* heading : {m_headingActive, m_headingInactive}) {
            heading->m_activeBackground =
                m.GetColor(QStringLiteral("ID_color_heading_active_bkgnd"), 0x808080);
            heading->m_inactiveBackground =
                m.GetColor(QStringLiteral("ID_color_heading_inactive_bkgnd"), 0xC0C0C0);
            heading->m_activeText = m.GetColor(QStringLiteral("ID_color_heading_active_text"), 0);
            heading->m_inactiveText = m.GetColor(QStringLiteral("ID_color_heading_inactive_text"), 0);
            heading->setFont(SkinFont("ID_font_heading"));
        }
        m_headingActive->SetActive(TRUE);
        m_edit->SetBackgroundColor(m.GetColor(QStringLiteral("ID_color_edit_bkgnd"), RGB(255, 255, 255)));
        QPalette pal = palette();
        pal.setColor(QPalette::Text, SkinColor("ID_color_text"));
        pal.setColor(QPalette::Base, SkinColor("ID_color_list_bkgnd"));
        pal.setColor(QPalette::AlternateBase, SkinColor("ID_color_list_alt_bkgnd"));
        pal.setColor(QPalette::Button, SkinColor("ID_color_panel_bkgnd"));
        pal.setColor(QPalette::ButtonText, SkinColor("ID_color_text"));
        pal.setColor(QPalette::Highlight, SkinColor("ID_color_accent"));
        pal.setColor(QPalette::WindowText, SkinColor("ID_color_text"));
        // One palette serves these controls. The alternate base colour is the one the list uses
        // for its alternating rows, and the highlight colour also fills the progress bar in the
        // usual Qt styles.
        for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_combo, m_progress, m_volumeLabel,
                                                          m_gridLabel, m_iconsLabel})
            w->setPalette(pal);
        // The edit starts from its own palette and changes only the text colour. The shared
        // palette would bring the list's base colour with it, while the edit has a background of
        // its own.
        m_edit->setPalette([&] {
            QPalette p = m_edit->palette();
            p.setColor(QPalette::Text, SkinColor("ID_color_text"));
            return p;
        }());
        m_list->setAlternatingRowColors(true);
        // The grid's looks follow the console colours here rather than its light defaults.
        const COLORREF panel = m.GetColor(QStringLiteral("ID_color_panel_bkgnd"), 0);
        const COLORREF border = m.GetColor(QStringLiteral("ID_color_panel_border"), 0);
        const COLORREF text = m.GetColor(QStringLiteral("ID_color_text"), 0);
        const COLORREF accent = m.GetColor(QStringLiteral("ID_color_accent"), 0);
        const COLORREF dim = m.GetColor(QStringLiteral("ID_color_text_dim"), 0);
        // Entry i of the three arrays makes up one look of the grid: panel fill with normal text,
        // accent fill with white text, and a dark fill with dim text. The orders must stay in
        // step.
        const COLORREF pens[3] = {border, accent, border}, brushes[3] = {panel, accent, RGB(34, 38, 44)},
                       texts[3] = {text, RGB(255, 255, 255), dim};
        std::copy(std::begin(pens), std::end(pens), m_grid->m_pen);
        std::copy(std::begin(brushes), std::end(brushes), m_grid->m_brush);
        std::copy(std::begin(texts), std::end(texts), m_grid->m_text);
        for (CBitmapButtonEx* button : {m_apply, m_cancel}) {
            button->SetBitmap(4, QStringLiteral("general_btn"));
            // The loop goes by reference to write each entry. Entry 3 is dimmed afterwards, so
            // swapping the two steps would lose the dim colour.
            for (COLORREF& c : button->m_textColors)
                c = m.GetColor(QStringLiteral("ID_color_text"), 0);
            button->m_textColors[3] = m.GetColor(QStringLiteral("ID_color_text_dim"), 0x808080);
        }
        m_volume->SetBitmaps(QStringLiteral("chn_gen_para_ad_slider_channel"),
                             QStringLiteral("chn_gen_para_ad_slider_thumb"));
        m_icons.clear();
        m_treeIcons.LoadFromSkin(QStringLiteral("pell_tree_icons"));
        FillList();
        RecalcLayout();
    }
    void ApplyTexts() override {
        CAppearanceManager& m = CAppearanceManager::GetInstance();
        const char* tabKeys[] = {"ID_string_tab_live_view", "ID_string_tab_playback", "ID_string_tab_setup",
                                 "ID_string_tab_emap"};
        // The tabs are inserted and the second one selected only on the first call. Later calls
        // just rename them, so a language change keeps the tab the user has chosen.
        if (m_tabs->GetItemCount() == 0) {
            for (int i = 0; i < 4; ++i)
                m_tabs->InsertItem(i, m.GetString(QString::fromLatin1(tabKeys[i])));
            m_tabs->SetCurSel(1);
        } else {
            for (int i = 0; i < 4; ++i)
                m_tabs->SetItemText(i, m.GetString(QString::fromLatin1(tabKeys[i])));
        }
        m_headingActive->setText(m.GetString(QStringLiteral("ID_string_gallery_devices")));
        m_headingInactive->setText(m.GetString(QStringLiteral("ID_string_alarm_source")));
        m_apply->setText(m.GetString(QStringLiteral("ID_string_gallery_apply")));
        m_cancel->setText(m.GetString(QStringLiteral("ID_string_gallery_cancel")));
        m_volumeLabel->setText(m.GetString(QStringLiteral("ID_string_gallery_volume")));
        m_gridLabel->setText(m.GetString(QStringLiteral("ID_string_gallery_channel_order")));
        m_iconsLabel->setText(m.GetString(QStringLiteral("ID_string_gallery_icons")));
        // The entries are localised names, so they are rebuilt each time; clearing also drops the
        // current choice, which returns to the first entry.
        m_combo->clear();
        for (int state = 1; state <= 5; ++state)
            m_combo->addItem(m.LookupName(m.PlayStateNames, static_cast<UINT>(state)));
        for (int k = 0; k < 4; ++k)
            m_grid->m_values[k].caption = QStringLiteral("CH%1").arg(k + 1);
        FillList();
    }
    // Called from both ApplySkin and ApplyTexts, because the rows mix skin colours with localised
    // words. Columns are made once, while header texts and rows are renewed on each call.
    void FillList() {
        CAppearanceManager& m = CAppearanceManager::GetInstance();
        if (m_list->GetColumnCount() == 0) {
            m_list->InsertColumn(0, QString(), 170);
            m_list->InsertColumn(1, QString(), 130);
            m_list->InsertColumn(2, QString(), 110);
            m_list->InsertColumn(3, QString(), 120);
            // Comes after the last column is inserted, so that the sizer captures all four
            // starting widths. Columns 0 and 3 are then marked as the ones that stretch.
            m_sizer.CaptureColumns();
            m_sizer.SetStretch(0);
            m_sizer.SetStretch(3);
        }
        m_list->setHeaderLabels({m.GetString(QStringLiteral("ID_string_dev_name")),
                                 m.GetString(QStringLiteral("ID_string_ip")),
                                 m.GetString(QStringLiteral("ID_string_gallery_state")),
                                 m.GetString(QStringLiteral("ID_string_record_type"))});
        m_list->DeleteAllItems();
        struct Row {
            const char* name;
            const char* ip;
            int state; // 0 online, 1 offline, 2 alarm
            UINT record;
        };
        const Row rows[] = {{"Lobby IPC-01", "127.0.0.11", 0, 3},  {"Parking DVR", "127.0.0.12", 2, 7},
                            {"Warehouse NVR", "127.0.0.13", 0, 4}, {"Gate IPC-02", "127.0.0.14", 1, 1},
                            {"Office DVS", "127.0.0.15", 0, 2},    {"Dock IPC-03", "127.0.0.16", 0, 3}};
        // Indexed by Row::state, so the order has to follow the numbering given there.
        const char* stateKeys[] = {"ID_string_gallery_online", "ID_string_gallery_offline",
                                   "ID_string_gallery_alarm"};
        for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
            m_list->InsertItem(i, QString::fromLatin1(rows[i].name), i + 1);
            m_list->SetItemText(i, 1, QString::fromLatin1(rows[i].ip));
            m_list->SetItemText(i, 2, m.GetString(QString::fromLatin1(stateKeys[rows[i].state])));
            m_list->SetItemText(i, 3, m.LookupName(m.RecordTypeNames, rows[i].record));
            ListItemRecord* record = m_list->GetItemRecord(i, TRUE);
            // Online rows keep the list's normal colours; only offline and alarm rows get a text
            // colour of their own.
            if (rows[i].state == 1) {
                record->flags = 1;
                record->textColor = m.GetColor(QStringLiteral("ID_color_text_dim"), 0x808080);
            } else if (rows[i].state == 2) {
                record->flags = 1;
                record->textColor = m.GetColor(QStringLiteral("ID_color_alarm"), RGB(255, 0, 0));
            }
        }
        // Deleting the rows also drops the selection, so it is set again on each refill. Row 1 is
        // the DVR in alarm.
        m_list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    }
    void RecalcLayout() override {
        if (m_tabs == nullptr)
            return;
        const int w = width(), h = height();
        m_tabs->setGeometry(0, 0, w, m_tabs->m_stripHeight + m_tabs->m_marginTop);
        int y = m_tabs->height() + 14;
        // The two headings share the width with 16 pixels outside and between them. A view 912
        // wide gives 16 to 448 and 464 to 896.
        m_headingActive->setGeometry(16, y, w / 2 - 24, 24);
        m_headingInactive->setGeometry(w / 2 + 8, y, w / 2 - 24, 24);
        y += 32;
        // Reserves 230 pixels for the controls below and gives the list the rest, but at least
        // 120. With h 600 and y 90 the list is 280 high; with h 400 it would be 80 and gets 120.
        // The controls below need 188 of the 230: a gap of 16, the input row of 40, and 132 for
        // the label and grid.
        const int listHeight = std::max(120, h - y - 230);
        m_list->setGeometry(16, y, w - 32, listHeight);
        // The column widths depend on the list's width, so they follow its new geometry.
        m_sizer.ResizeColumns();
        y += listHeight + 16;
        m_edit->setGeometry(16, y, 200, 26);
        m_combo->setGeometry(228, y, 170, 26);
        m_apply->setGeometry(w - 216, y, 96, 27);
        m_cancel->setGeometry(w - 112, y, 96, 27);
        y += 40;
        m_gridLabel->setGeometry(16, y, 150, 18);
        m_grid->setGeometry(16, y + 22, 140, 110);
        m_volumeLabel->setGeometry(190, y, 150, 18);
        m_volume->setGeometry(190, y + 24, 260, m_volume->m_naturalHeight);
        m_progress->setGeometry(190, y + 56, 260, 10);
        m_iconsLabel->setGeometry(490, y, 200, 18);
        // The icons are painted and not widgets, so the layout only leaves their position for
        // DrawClient.
        m_iconsTop = QPoint(490, y + 26);
    }
    void DrawClient(QPainter* dc, const CRect&) override {
        // The application icons and the device tree icons, as the lists and trees use them.
        int x = m_iconsTop.x();
        for (const QImage& icon : CAppearanceManager::GetInstance().GetAppIcons()) {
            dc->drawImage(x, m_iconsTop.y(), icon);
            x += icon.width() + 10;
        }
        // The tree icons are one strip of 19 equal cells. If no bitmap was loaded and the width is
        // 0, the cell is 0 too and the loop below draws nothing.
        const int cell = m_treeIcons.GetWidth() / 19;
        // Ten icons per row, 8 pixels apart. With cells 16 wide, icon 13 is cut from x 208 of the
        // strip and lands in column 3 of the second row, 72 to the right and 52 below the start
        // point.
        for (int i = 0; i < 19 && cell > 0; ++i)
            BlitBitmap(dc, m_treeIcons, m_iconsTop.x() + (i % 10) * (cell + 8),
                       m_iconsTop.y() + 28 + (i / 10) * (cell + 8), cell, m_treeIcons.GetHeight(), i * cell,
                       0);
    }

private:
    CBitmapTabCtrl* m_tabs = nullptr;
    CListCtrlEx* m_list = nullptr;
    CHeadingCtrl* m_headingActive = nullptr;
    CHeadingCtrl* m_headingInactive = nullptr;
    CEditEx* m_edit = nullptr;
    CSpComboBox* m_combo = nullptr;
    CQuadGridCtrl* m_grid = nullptr;
    CBitmapButtonEx* m_apply = nullptr;
    CBitmapButtonEx* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    CBitmapSliderCtrl* m_volume = nullptr;
    QLabel* m_volumeLabel = nullptr;
    QLabel* m_gridLabel = nullptr;
    QLabel* m_iconsLabel = nullptr;
    std::vector<QImage> m_icons;
    CBitmapEx m_treeIcons;
    QPoint m_iconsTop;
    CListColumnSizer m_sizer;
};

// The window: the program's header strip on top, the gallery's own strip below it, side pane on
// the left, main view beside it.
class CGalleryWindow : public CPopupDialog {
public:
    // gridPanes: 0 for the controls, else the live-view grid with that many panes; params: the
    // parameter controls instead.
    CGalleryWindow(int gridPanes, bool params)
        : CPopupDialog(4000, nullptr), m_gridPanes(gridPanes), m_showParams(params) {}
    // The grid is created without a parent, so no other widget is relied on to delete it. Doing it
    // here, in the destructor body, also ends it before m_worktableId, whose address it was given.
    // In the other modes the pointer is null and delete does nothing.
    ~CGalleryWindow() override { delete m_grid; }

    void CreateChildDialogs() override {
        m_programHeader = new CHeaderPaneDlg(this);
        m_header = new CGalleryHeader(this);
        m_side = new CGallerySidePane(this);
        m_programHeader->Create(this);
        m_header->Create(this);
        m_side->Create(this);
        // Exactly one of the three main views is made, and the grid wins when both options are
        // given. The pointers of the other two stay null, which is how RecalcLayout and main tell
        // the modes apart.
        if (m_gridPanes > 0) {
            m_grid = new CMultiDisplayDlg(&m_worktableId);
            m_grid->SetLayouts(GetLiveViewLayoutStrings());
            m_grid->Create(this);
            // The count can only be selected once SetLayouts has supplied the layouts to choose
            // from.
            m_grid->SelectLayoutByCount(0, m_gridPanes, false);
            // Pane indexes start at 0, so 1 is the second pane; a grid of one pane has only index
            // 0 to focus.
            m_grid->SetFocusWindow(m_gridPanes > 1 ? 1 : 0);
        } else if (m_showParams) {
            m_params = new CGalleryParamView(this);
            m_params->Create(this);
        } else {
            m_main = new CGalleryMainView(this);
            m_main->Create(this);
        }
    }
    CMultiDisplayDlg* GetGrid() const { return m_grid; }
    CGalleryParamView* GetParams() const { return m_params; }
    void ApplyTexts() override { SetCaptionFromKey(this, QStringLiteral("ID_string_gallery_title")); }
    // The program's header keeps the height it has, the gallery's strip takes 56 pixels, and side
    // pane and main view share the rest. At a width of 1180 with the side pane open, the main view
    // is 912 wide; collapsed, it is 1156.
    void RecalcLayout() override {
        if (m_header == nullptr)
            return;
        const int top = m_programHeader->height();
        m_programHeader->setGeometry(0, 0, width(), top);
        m_header->setGeometry(0, top, width(), 56);
        const int sideWidth = m_side->m_collapsed ? 24 : 268;
        m_side->setGeometry(0, top + 56, sideWidth, height() - top - 56);
        QWidget* main = m_grid != nullptr     ? static_cast<QWidget*>(m_grid)
                        : m_params != nullptr ? static_cast<QWidget*>(m_params)
                                              : m_main;
        main->setGeometry(sideWidth, top + 56, width() - sideWidth, height() - top - 56);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only the side pane as a whole is handled here. Fold requests of its three sections are
        // answered in the side pane's own OnNotify.
        if (header->code == NM_FOLD_REQUEST && header->idFrom == IDD_SIDE_PANE) {
            m_side->SetCollapsed(!m_side->m_collapsed);
            RecalcLayout();
            return TRUE;
        }
        return CPopupDialog::OnNotify(wParam, lParam, result);
    }

    void ShowDeviceTip() { m_side->ShowDeviceTip(); }
    // The window as it looks, with the tool tip that is open over it.
    QImage Picture() {
        // grab() renders this window and its children. A tool tip is a separate top-level window,
        // so it would be absent and is painted on top afterwards.
        QImage picture = grab().toImage();
        QPainter painter(&picture);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // QTipLabel is Qt's internal tool tip class with no public header, so it can only be
            // recognised by its class name.
            if (top->isVisible() && top->inherits("QTipLabel"))
                painter.drawPixmap(mapFromGlobal(top->pos()), top->grab());
        }
        return picture;
    }

    CHeaderPaneDlg* m_programHeader = nullptr;

private:
    CGalleryHeader* m_header = nullptr;
    CGallerySidePane* m_side = nullptr;
    CGalleryMainView* m_main = nullptr;
    int m_gridPanes;
    bool m_showParams;
    CGalleryParamView* m_params = nullptr;
    // The grid gets the address of this member, so it must stay in place while the grid lives. The
    // value is the id main registers first and switches to.
    int m_worktableId = 1007;
    CMultiDisplayDlg* m_grid = nullptr;
};

} // namespace

// The start-up order matters: language and skin are loaded before any control exists, and the
// thread context and worktables are in place before the window is created. Only then are grid
// mode, user name and parameter page applied.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language id to show."),
                                      QStringLiteral("id"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture and quit."), QStringLiteral("file"));
    const QCommandLineOption grid(QStringLiteral("grid"),
                                  QStringLiteral("Show the video grid with this many panes."),
                                  QStringLiteral("panes"));
    const QCommandLineOption gridMode(
        QStringLiteral("grid-mode"),
        QStringLiteral("1 maximised pane, 2 grid full screen, 3 pane full screen."), QStringLiteral("mode"));
    parser.addOption(language);
    parser.addOption(screenshot);
    parser.addOption(grid);
    parser.addOption(gridMode);
    const QCommandLineOption params(
        QStringLiteral("params"), QStringLiteral("Show the parameter controls bound to a simulated camera."));
    parser.addOption(params);
    parser.process(app);

    // The choice goes into the settings before ApplyLanguage runs, since no id is passed to that
    // call. Without the option the stored setting stands.
    if (parser.isSet(language))
        CSystemSettings::GetInstance().SetLanguage(parser.value(language));
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("Language.so"));
    manager.ApplyLanguage();
    // A skin that cannot be loaded gives a warning and the gallery still opens, with the lookups
    // left to their fallback values.
    if (!manager.LoadSkin(QStringLiteral("Skin.so")))
        qWarning("cannot load %s", qUtf8Printable(manager.GetLoadFailure()));
    CPlayerSkin::GetInstance().Load();

    // The header shows the logo beside the program unless Config.ini names another.
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // The directory and the file name are joined without a separator, so m_programDirectory has to
    // end with one.
    if (settings.m_logo.isEmpty())
        settings.m_logo = settings.m_programDirectory + QStringLiteral("logo.bmp");
    // The worktable buttons switch between three empty worktables, the live view first.
    CThreadContextHolder context;
    CThreadContext::Install(context);
    std::vector<std::unique_ptr<CWorktable>> worktables;
    for (int id : {1007, 1008, 1013}) {
        worktables.push_back(std::make_unique<CWorktable>(id));
        // The switcher receives a plain pointer while the vector keeps ownership, so the vector
        // has to live as long as worktables are switched.
        context.context->GetWorktableSwitcher().Register(id, worktables.back().get());
    }

    // A missing or non-numeric --grid value converts to 0, which means no grid.
    CGalleryWindow window(parser.value(grid).toInt(), parser.isSet(params));
    window.resize(1180, 816);
    window.Create();
    window.show();
    // The children exist only from Create on, so the layout is run explicitly once they are there
    // and the window has its size.
    window.RecalcLayout();
    // The mode is applied only after the window is shown and laid out. Without --grid there is no
    // grid object, and --grid-mode has no effect.
    if (CMultiDisplayDlg* shown = window.GetGrid()) {
        const int mode = parser.value(gridMode).toInt();
        if (mode == 1)
            shown->MaximizeFocusWindow();
        else if (mode >= 2)
            shown->SetDisplayMode(mode);
    }
    SetThreadMainWindow(&window);
    context.context->GetWorktableSwitcher().SwitchTo(1007);
    window.m_programHeader->GetSysInfoPane().SetUserText(QStringLiteral("admin"));
    if (CGalleryParamView* view = window.GetParams()) {
        std::string error;
        // If the simulated camera cannot be opened, the reason is logged and the window stays up.
        if (!view->Open(&error))
            qWarning("parameter page: %s", error.c_str());
    }
    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        // The tip belongs to the device tree, which a full-screen grid or pane covers.
        const CMultiDisplayDlg* grid = window.GetGrid();
        if (grid == nullptr || grid->GetDisplayMode() < 2)
            QTimer::singleShot(300, &window, [&window] { window.ShowDeviceTip(); });
        // Both timers count from about the same moment, so the tip has some 400 ms to appear
        // before the picture is taken. The path is captured by value because the local variable is
        // gone when the timer fires; the window lives until after exec() returns.
        QTimer::singleShot(700, &window, [&window, path] {
            // Full screen, the screen is what the user sees.
            CMultiDisplayDlg* shown = window.GetGrid();
            // The mode is asked again when the picture is taken, because the display may have
            // changed since the timer was set.
            if (shown != nullptr && shown->GetDisplayMode() >= 2)
                QGuiApplication::primaryScreen()->grabWindow(0).save(path);
            else
                window.Picture().save(path);
            // Not quit(): that asks every top-level window to close first, and a window that
            // refuses (as a full-screen pane does) would keep the gallery running.
            QApplication::exit(0);
        });
    }
    const int result = app.exec();
    // Teardown runs in reverse of the set-up: the main window pointer is cleared before the window
    // it names is destroyed, and the context is uninstalled last, so it is still there while the
    // window shuts down.
    SetThreadMainWindow(nullptr);
    window.DestroyWindow();
    CThreadContext::Uninstall(context);
    return result;
}
