// Build tool: draws every bitmap of the skin with QPainter and writes them, with the two INI
// resources, as the C arrays of Skin.so. Run with the offscreen Qt platform.
//
// skin_generator SKINLAYOUT.ini OUT.cpp [PNG_DIR [LOGO.bmp]]
//
// LOGO.bmp receives the program's logo picture, a file beside the program that Config.ini's
// Custom/Logo can name; it is no skin bitmap.
//
// Pictures follow the skin format: 0xFF00FF is transparent, state cells lie side by side (checked
// states in a second row), and 3- and 9-slice sources have odd sizes so that their centre column and
// row exist. Shapes are drawn antialiased on a transparent canvas and then flattened over the
// console background, so their edges stay smooth without magenta fringes.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTextStream>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

namespace {

// Draws a skin's pictures in memory and writes them as PNG data in C arrays, with a list that maps
// picture names to numbers. main() first lets ReadColors() fill the shared g_colors, because the
// drawing functions take their palette from it through Color(). Each picture starts as a
// transparent Canvas(), is painted by its own function or by ButtonStrip() with a glyph callback,
// and ends in Flatten(), which leaves opaque pixels and the key colour. DrawAll() collects the
// pictures in a fixed order, and main() numbers them in that order from 1000.
const QRgb kKey = qRgb(255, 0, 255);

// Colours read from SKINLAYOUT.ini [Colors].
QMap<QString, QColor> g_colors;

// Keys are upper-cased here and in ReadColors(), so their case does not matter. A key the layout
// lacks gives pure red instead of an error, and the fault then shows only in the picture.
QColor Color(const char* key) {
    return g_colors.value(QString::fromLatin1(key).toUpper(), QColor(255, 0, 0));
}

// Works for two users in one pass: g_colors gets the parsed palette and *cleaned the text to
// embed, without comment lines and with CR LF ends. *cleaned is appended to, so it should be empty
// on entry. False means only that the file could not be opened; malformed lines are skipped
// without a report.
bool ReadColors(const QString& path, QByteArray* cleaned) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString section;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(';'))
            continue;
        // The embedded text keeps the line as it stands, spaces included; only the copy used for
        // parsing is trimmed. Splitting at '\n' yields an empty last piece when the file ends in a
        // line feed, so the embedded text then ends in one blank line more.
        cleaned->append(line).append("\r\n");
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith('[') && text.endsWith(']')) {
            section = text.mid(1, text.size() - 2);
            continue;
        }
        const int eq = text.indexOf('=');
        if (section != QLatin1String("Colors") || eq < 0)
            continue;
        // A value needs exactly three parts: "ID_color_x=47,100,229" is stored under "ID_COLOR_X"
        // as QColor(47, 100, 229). A part that is no number reads as 0, and a repeated key
        // replaces the earlier colour.
        const QStringList rgb = text.mid(eq + 1).split(',');
        if (rgb.size() == 3)
            g_colors.insert(text.left(eq).trimmed().toUpper(),
                            QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
    }
    return true;
}

// A transparent canvas; Flatten() turns it into the stored picture.
QImage Canvas(int w, int h) {
    // A new QImage holds undefined pixels, so the fill is needed before anything is painted. The
    // premultiplied format suits QPainter's blending of soft edges.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Makes each pixel either the key colour or fully opaque, since the stored pictures have no alpha
// channel. The result uses RGB32 for that reason, and partly covered edge pixels are mixed with
// the dialog background here, once and for good.
QImage Flatten(const QImage& canvas) {
    const QColor back = Color("ID_color_dlg_bkgnd");
    QImage out(canvas.size(), QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // Below 110 of 255, about 43 percent coverage, a pixel counts as background. Faint
            // overlays such as the white highlights therefore have to be painted over something
            // opaque; on the bare canvas they would vanish here.
            if (c.alpha() < 110) {
                out.setPixel(x, y, kKey);
                continue;
            }
            // pixelColor() returns the colour without the premultiplied alpha, so the usual mix
            // applies, and 0.5 rounds it. Red 200 at alpha 128 over a background red of 40 gives
            // 100.4 + 19.9 + 0.5 = 120.8, stored as 120.
            const double a = c.alphaF();
            QRgb rgb = qRgb(int(c.red() * a + back.red() * (1 - a) + 0.5),
                            int(c.green() * a + back.green() * (1 - a) + 0.5),
                            int(c.blue() * a + back.blue() * (1 - a) + 0.5));
            if (rgb == kKey) // never let a drawn pixel read as transparent
                rgb = qRgb(254, 0, 254);
            out.setPixel(x, y, rgb);
        }
    }
    return out;
}

// The hint belongs to the painter's state, so a helper that calls this between save() and
// restore() leaves its caller's setting alone.
void Antialias(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
}

// --- glyphs -------------------------------------------------------------------------------------

enum class Arrow { Left, Right, Up, Down };

// Draws an open chevron of two strokes, sized by the shorter side of r so that it fits narrow
// cells too. In a 17 by 17 cell s is 4.42, which makes the arrow 8.8 pixels across and 5.3 deep;
// in an 11 by 57 handle s is 2.86. y grows downwards, so the tip of Up has the smaller y.
void DrawArrow(QPainter& p, const QRectF& r, Arrow dir, const QColor& color) {
    const QPointF c = r.center();
    const double s = std::min(r.width(), r.height()) * 0.26;
    QPainterPath path;
    switch (dir) {
    case Arrow::Left:
        path.moveTo(c.x() + s * 0.6, c.y() - s);
        path.lineTo(c.x() - s * 0.6, c.y());
        path.lineTo(c.x() + s * 0.6, c.y() + s);
        break;
    case Arrow::Right:
        path.moveTo(c.x() - s * 0.6, c.y() - s);
        path.lineTo(c.x() + s * 0.6, c.y());
        path.lineTo(c.x() - s * 0.6, c.y() + s);
        break;
    case Arrow::Up:
        path.moveTo(c.x() - s, c.y() + s * 0.6);
        path.lineTo(c.x(), c.y() - s * 0.6);
        path.lineTo(c.x() + s, c.y() + s * 0.6);
        break;
    case Arrow::Down:
        path.moveTo(c.x() - s, c.y() - s * 0.6);
        path.lineTo(c.x(), c.y() + s * 0.6);
        path.lineTo(c.x() + s, c.y() - s * 0.6);
        break;
    }
    p.save();
    Antialias(p);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// Split-screen layout glyph: a grid of n windows, some of them spanning several cells.
void DrawLayoutGlyph(QPainter& p, const QRectF& r, int windows, const QColor& color) {
    // Position and size of one window, counted in grid cells from the top left, not in pixels.
    struct Span {
        int x, y, w, h;
    };
    int grid = 1;
    std::vector<Span> big;
    // The grid and the large spans are chosen so that the number of rectangles equals the number
    // of windows. For 6, a 3 by 3 grid loses four cells to one large window: 9 - 4 + 1 = 6. For 8
    // it is 16 - 9 + 1, and for 10 it is 16 - 8 + 2. The default serves 36 and also takes any
    // number without a case of its own.
    switch (windows) {
    case 1:
        grid = 1;
        break;
    case 4:
        grid = 2;
        break;
    case 6:
        grid = 3;
        big = {{0, 0, 2, 2}};
        break;
    case 8:
        grid = 4;
        big = {{0, 0, 3, 3}};
        break;
    case 9:
        grid = 3;
        break;
    case 10:
        grid = 4;
        big = {{0, 0, 2, 2}, {2, 0, 2, 2}};
        break;
    case 16:
        grid = 4;
        break;
    case 25:
        grid = 5;
        break;
    default:
        grid = 6;
        break;
    }
    // Cells are cut to whole pixels so that they come out equal, and the remainder becomes margin.
    // With 25 windows in a box of 17 by 17, a cell is 3 pixels and the grid 15, centred in the
    // box.
    const double side = std::floor(std::min(r.width(), r.height()));
    const double cell = std::floor(side / grid);
    const double full = cell * grid;
    const QPointF origin(std::floor(r.center().x() - full / 2), std::floor(r.center().y() - full / 2));
    // The ranges are half open: a span at x 0 with width 2 covers columns 0 and 1, and column 2 is
    // free for the next window.
    auto covered = [&](int cx, int cy) {
        for (const Span& s : big)
            if (cx >= s.x && cx < s.x + s.w && cy >= s.y && cy < s.y + s.h)
                return true;
        return false;
    };
    // The large windows come first, and then each cell that none of them covers becomes a window
    // of one cell.
    std::vector<Span> windowsToDraw = big;
    for (int cy = 0; cy < grid; ++cy)
        for (int cx = 0; cx < grid; ++cx)
            if (!covered(cx, cy))
                windowsToDraw.push_back({cx, cy, 1, 1});
    p.save();
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    // Neighbours share their line, since the right edge of one window falls on the same x as the
    // left edge of the next. Drawing each window a pixel smaller would give double lines.
    for (const Span& s : windowsToDraw)
        p.drawRect(
            QRectF(origin.x() + s.x * cell + 0.5, origin.y() + s.y * cell + 0.5, s.w * cell, s.h * cell));
    p.restore();
}

// --- button strips ------------------------------------------------------------------------------

struct StateLook {
    // top and bottom are the ends of the face's vertical gradient, border is its outline, and
    // glyph is the colour handed to the glyph callback.
    QColor top, bottom, border, glyph;
};

// Looks of the eight draw states: normal, hover, pressed, disabled, then the same when checked.
StateLook Look(int state) {
    const QColor accent = Color("ID_color_accent");
    const QColor text = Color("ID_color_text");
    const QColor border = Color("ID_color_panel_border");
    // darker(n) divides the brightness by n / 100 and lighter(n) multiplies it, so the checked
    // faces 4 to 6 follow the accent colour, while the unchecked ones are fixed greys. The two
    // pressed states, 2 and 6, have the darker end of the gradient at the top and so look sunken;
    // the others have it at the bottom. The default branch is state 7, checked and disabled.
    switch (state) {
    case 0:
        return {QColor(52, 60, 69), QColor(40, 46, 54), border, text};
    case 1:
        return {QColor(64, 74, 85), QColor(48, 56, 65), accent.lighter(110), Qt::white};
    case 2:
        return {QColor(30, 35, 41), QColor(36, 42, 49), accent, accent.lighter(130)};
    case 3:
        return {QColor(40, 45, 51), QColor(36, 41, 47), QColor(48, 54, 61),
                Color("ID_color_text_dim").darker(130)};
    case 4:
        return {accent.darker(150), accent.darker(190), accent, Qt::white};
    case 5:
        return {accent.darker(125), accent.darker(160), accent.lighter(130), Qt::white};
    case 6:
        return {accent.darker(200), accent.darker(170), accent, Qt::white};
    default:
        return {QColor(44, 58, 74), QColor(38, 48, 60), QColor(52, 66, 82), Color("ID_color_text_dim")};
    }
}

// Paints one cell's background and restores the painter afterwards. The half-pixel inset keeps the
// one-pixel outline inside the cell, so that cells lying side by side do not run into each other.
// A radius of half the cell's side gives a round button.
void DrawButtonFace(QPainter& p, const QRectF& cell, int state, double radius) {
    const StateLook look = Look(state);
    QLinearGradient g(cell.topLeft(), cell.bottomLeft());
    g.setColorAt(0, look.top);
    g.setColorAt(1, look.bottom);
    p.save();
    Antialias(p);
    p.setPen(QPen(look.border, 1));
    p.setBrush(g);
    p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Pressed and disabled faces, checked or not, go without the highlight, as it would make them
    // look raised.
    if (state != 2 && state != 6 && state != 3 && state != 7) {
        // a faint top highlight gives the face some depth
        p.setPen(QPen(QColor(255, 255, 255, 28), 1));
        // The line stops short of both rounded corners. Its low alpha is harmless because it lies
        // on the opaque face, which keeps the pixels above the limit in Flatten().
        p.drawLine(QPointF(cell.left() + radius, cell.top() + 1.5),
                   QPointF(cell.right() - radius, cell.top() + 1.5));
    }
    p.restore();
}

using Glyph = std::function<void(QPainter&, const QRectF&, int state, const QColor&)>;

// A strip of `columns` states per row and `rows` rows (the second row holds the checked states).
QImage ButtonStrip(int cellW, int cellH, int columns, int rows, const Glyph& glyph, double radius = 3) {
    // Row and column decide where a cell lies: 29 by 25 cells in 3 columns and 2 rows make a
    // picture of 87 by 50.
    QImage canvas = Canvas(cellW * columns, cellH * rows);
    QPainter p(&canvas);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            // A row counts as four states however many columns are drawn. A strip of three columns
            // and two rows therefore shows states 0, 1, 2 and 4, 5, 6: the disabled looks drop
            // out, and the second row still gets the checked ones. Using the column count here
            // would mix up the looks.
            const int state = row * 4 + col;
            const QRectF cell(col * cellW, row * cellH, cellW, cellH);
            // The face goes first and the glyph over it. A glyph callback must set the pen and
            // brush it needs, because whatever an earlier cell's callback left in the painter is
            // still there. An empty callback leaves plain faces, used for buttons such as
            // general_btn.
            DrawButtonFace(p, cell, state, radius);
            if (glyph)
                glyph(p, cell, state, Look(state).glyph);
        }
    }
    // Ending the painter completes the drawing before Flatten() reads the canvas.
    p.end();
    return Flatten(canvas);
}

// --- panes and bars -----------------------------------------------------------------------------

QImage HeaderPane() {
    // The width is odd so that a single middle column exists to be stretched. The fills cover the
    // whole canvas, so no pixel becomes transparent. The last two rows form the lower edge, a
    // border line with a dark accent line under it; DlgLogin() repeats both and the gradient for
    // its title band.
    const int w = 41, h = 56;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(44, 51, 60));
    g.setColorAt(1, QColor(27, 31, 37));
    p.fillRect(0, 0, w, h, g);
    p.fillRect(0, h - 2, w, 1, Color("ID_color_panel_border"));
    p.fillRect(0, h - 1, w, 1, Color("ID_color_accent").darker(160));
    p.end();
    return Flatten(canvas);
}

// The program's mark (a lens in a ring, 28 pixels across) and its name beside it.
void DrawBrand(QPainter& p, const QPointF& markAt, const QRectF& nameRect) {
    // Shared by the login dialog and the logo, which differ only in where they put the mark and
    // the name. save() and restore() keep the font, pen and brush from leaking into the caller's
    // later drawing.
    p.save();
    Antialias(p);
    // The 3-pixel pen is centred on the outline, so the ring reaches 1.5 pixels beyond this box on
    // each side. Callers need that much room around the mark.
    const QRectF mark(markAt, QSizeF(28, 28));
    p.setPen(QPen(Color("ID_color_accent"), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Color("ID_color_text"));
    p.drawEllipse(mark.center(), 5, 5);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels rather than points keeps the name equally large whatever resolution the
    // platform plugin reports.
    font.setPixelSize(20);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(font);
    p.setPen(Color("ID_color_text"));
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("TESSARON"));
    p.restore();
}

// Login dialog: a title band with the program's name above the form; a rule separates the rows
// of the password change, which show only when the window grows to its expanded height.
QImage DlgLogin() {
    // band equals the height of HeaderPane(), and the 28-pixel mark set at y 14 is centred in it:
    // 14 + 28 + 14 = 56. rule is the y of the line that separates the lower rows.
    const int w = 400, h = 364, band = 56, rule = 206;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // Filling the whole area first makes the picture opaque throughout; the band and the lines are
    // laid over it.
    p.fillRect(0, 0, w, h, Color("ID_color_dlg_bkgnd"));
    QLinearGradient g(0, 0, 0, band);
    g.setColorAt(0, QColor(44, 51, 60));
    g.setColorAt(1, QColor(27, 31, 37));
    p.fillRect(0, 0, w, band, g);
    p.fillRect(0, band - 2, w, 1, Color("ID_color_panel_border"));
    p.fillRect(0, band - 1, w, 1, Color("ID_color_accent").darker(160));
    DrawBrand(p, QPointF(20, 14), QRectF(60, 0, w - 80, band - 2));
    p.fillRect(20, rule, w - 40, 1, Color("ID_color_panel_border"));
    // The side and bottom lines come last, so the left and right ones also run over the title
    // band. The top has no line of its own.
    p.fillRect(0, 0, 1, h, Color("ID_color_panel_border"));
    p.fillRect(w - 1, 0, 1, h, Color("ID_color_panel_border"));
    p.fillRect(0, h - 1, w, 1, Color("ID_color_panel_border"));
    p.end();
    return Flatten(canvas);
}

// System information pane: a recessed panel in the header; its right part holds the CPU chart.
QImage SysInfoPane() {
    // The four corners outside the rounded outline stay unpainted and turn into the key colour, so
    // the header shows through there.
    const int w = 252, h = 40;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(24, 28, 33));
    g.setColorAt(1, QColor(31, 36, 43));
    p.setPen(QPen(Color("ID_color_panel_border"), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
    // The divider at x 160 leaves 91 pixels to its right. The picture of CpuChart(), 80 by 32,
    // fits there, with 4 pixels to spare above and below in the height of 40.
    p.fillRect(160, 6, 1, h - 12, Color("ID_color_panel_border"));
    p.end();
    return Flatten(canvas);
}

// CPU chart backdrop: a dark grid the load line is drawn over.
QImage CpuChart() {
    // Grid lines start at 0 and repeat every 8 pixels, which gives ten columns and four rows. Both
    // sizes are multiples of 8, so the last lines lie at x 72 and y 24 and the right and bottom
    // edges stay without one.
    const int w = 80, h = 32;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    p.fillRect(0, 0, w, h, QColor(16, 20, 24));
    const QColor grid(36, 52, 44);
    for (int x = 0; x < w; x += 8)
        p.fillRect(x, 0, 1, h, grid);
    for (int y = 0; y < h; y += 8)
        p.fillRect(0, y, w, 1, grid);
    p.end();
    return Flatten(canvas);
}

// --- main tool bar ------------------------------------------------------------------------------

// The bar lies over the header's gradient; only a faint separator at its left edge (next to the
// logo) is drawn, the rest stays transparent.
QImage Toolbar() {
    const int w = 21, h = 56;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    // One column at x 0, rows 12 to 43. Everything else keeps alpha 0 and becomes the key colour
    // in Flatten().
    p.fillRect(0, 12, 1, h - 24, QColor(62, 72, 84));
    p.end();
    return Flatten(canvas);
}

// The first four serve WorktableButton() and the last four CaptionButton().
enum class ToolGlyph { LiveView, Playback, Map, Setup, Minimise, Maximise, Restore, Close };

// Two kinds of glyph share this function. The camera, the turning arrow and the pin are measured
// from the edges of r and are made for a 16 by 16 box. The gear and the caption glyphs use only
// the centre and fixed offsets, which is why CaptionButton() can pass its whole 39 by 40 cell.
void DrawToolGlyph(QPainter& p, const QRectF& r, ToolGlyph glyph, const QColor& color) {
    p.save();
    Antialias(p);
    const QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    switch (glyph) {
    case ToolGlyph::LiveView: {
        // a camera body with its lens and the live dot
        p.drawRoundedRect(QRectF(r.left() + 1, r.top() + 4, 10.5, 8.5), 2, 2);
        QPainterPath nose;
        nose.moveTo(r.left() + 11.5, r.top() + 7);
        nose.lineTo(r.right() - 1, r.top() + 4.5);
        nose.lineTo(r.right() - 1, r.top() + 12);
        nose.lineTo(r.left() + 11.5, r.top() + 9.5);
        p.drawPath(nose);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(r.left() + 6.25, r.top() + 8.25), 1.8, 1.8);
        break;
    }
    case ToolGlyph::Playback: {
        // a turning arrow round a play mark
        const QRectF ring = r.adjusted(1.5, 1.5, -1.5, -1.5);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 120 degrees and spans 280, so it ends at 40 and leaves a gap at the
        // top.
        p.drawArc(ring, 120 * 16, 280 * 16);
        // Finds the arc's starting point, where the arrow head belongs. The sine is subtracted
        // because y grows downwards: with a ring of 13 pixels the tip lies 3.25 left of the centre
        // and 5.6 above it. Changing the start angle of the arc means changing this one too.
        const double a = 120 * std::numbers::pi / 180;
        const QPointF tip(ring.center().x() + ring.width() / 2 * std::cos(a),
                          ring.center().y() - ring.height() / 2 * std::sin(a));
        p.drawLine(tip, tip + QPointF(-0.5, -3.6));
        p.drawLine(tip, tip + QPointF(3.4, -0.8));
        QPainterPath play;
        play.moveTo(c.x() - 2, c.y() - 3);
        play.lineTo(c.x() + 3, c.y());
        play.lineTo(c.x() - 2, c.y() + 3);
        play.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(play);
        break;
    }
    case ToolGlyph::Map: {
        // a map pin
        QPainterPath pin;
        const QPointF top(c.x(), r.top() + 1);
        // The outline runs from the point at the bottom up the left side, over the head and down
        // the right side. The sweep of -180 from the left takes the arc clockwise over the top; a
        // positive one would go underneath.
        pin.moveTo(c.x(), r.bottom() - 0.5);
        pin.cubicTo(c.x() - 2, r.bottom() - 5, c.x() - 6, r.top() + 9, c.x() - 6, r.top() + 6.5);
        pin.arcTo(QRectF(c.x() - 6, top.y(), 12, 11.5), 180, -180);
        pin.cubicTo(c.x() + 6, r.top() + 9, c.x() + 2, r.bottom() - 5, c.x(), r.bottom() - 0.5);
        p.drawPath(pin);
        p.drawEllipse(QPointF(c.x(), r.top() + 6.5), 2, 2);
        break;
    }
    case ToolGlyph::Setup: {
        // a gear: eight teeth round a hub
        QPainterPath gear;
        const int teeth = 8;
        const double outer = 7.6, inner = 5.6;
        for (int i = 0; i < teeth * 4; ++i) {
            // Each tooth takes four points, two on the outer radius and two on the inner, so 32
            // points lie 11.25 degrees apart. Shifting by half a step puts the first two at -5.6
            // and +5.6 degrees, which centres a tooth on the horizontal axis.
            const double angle = (i - 0.5) * std::numbers::pi * 2 / (teeth * 4);
            const double radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
            const QPointF pt(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(gear);
        p.drawEllipse(c, 2.3, 2.3);
        break;
    }
    case ToolGlyph::Minimise:
        p.drawLine(QPointF(c.x() - 5, c.y() + 0.5), QPointF(c.x() + 5, c.y() + 0.5));
        break;
    case ToolGlyph::Maximise:
        p.setPen(QPen(color, 1.3));
        p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
        break;
    case ToolGlyph::Restore:
        p.setPen(QPen(color, 1.3));
        // The front window is a full square, and the four lines after it trace only the part of
        // the rear window that sticks out above and to the right. A second full square would show
        // through, since neither is filled.
        p.drawRect(QRectF(c.x() - 5, c.y() - 2.5, 7.5, 7.5));
        p.drawLine(QPointF(c.x() - 2.5, c.y() - 2.5), QPointF(c.x() - 2.5, c.y() - 5));
        p.drawLine(QPointF(c.x() - 2.5, c.y() - 5), QPointF(c.x() + 5, c.y() - 5));
        p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 2.5));
        p.drawLine(QPointF(c.x() + 5, c.y() + 2.5), QPointF(c.x() + 2.5, c.y() + 2.5));
        break;
    case ToolGlyph::Close:
        p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
        p.drawLine(QPointF(c.x() - 4.5, c.y() + 4.5), QPointF(c.x() + 4.5, c.y() - 4.5));
        break;
    }
    p.restore();
}

// A worktable button: flat until hovered; the checked row (the current worktable) is an accent
// plate with a bright edge at the bottom. The glyph sits in the left cap, which is never stretched.
QImage WorktableButton(ToolGlyph glyph) {
    // Three columns per row, for normal, hover and pressed; there is no disabled cell. The width
    // of 49 gives a single middle column, number 24, to stretch.
    const int cellW = 49, cellH = 40;
    const QColor accent = Color("ID_color_accent");
    QImage canvas = Canvas(cellW * 3, cellH * 2);
    QPainter p(&canvas);
    Antialias(p);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF cell(col * cellW, row * cellH, cellW, cellH);
            const QRectF face = cell.adjusted(0.5, 0.5, -0.5, -0.5);
            QColor glyphColor = Color("ID_color_main_toolbar_text_normal");
            if (row == 0) {
                // Column 0 of this row gets no plate, so the normal, unchecked button consists of
                // its glyph on a transparent cell.
                if (col == 1) {
                    p.setPen(QPen(QColor(74, 86, 100), 1));
                    p.setBrush(QColor(52, 61, 72));
                    p.drawRoundedRect(face, 4, 4);
                    glyphColor = Qt::white;
                } else if (col == 2) {
                    p.setPen(QPen(accent.darker(160), 1));
                    p.setBrush(QColor(24, 28, 33));
                    p.drawRoundedRect(face, 4, 4);
                    glyphColor = accent.lighter(130);
                }
            } else {
                QLinearGradient g(cell.topLeft(), cell.bottomLeft());
                // Larger numbers are darker. The gradient runs from shade to shade + 50: normal
                // from 150 to 200, hover from 125 to 175 and pressed from 190 to 240.
                const int shade = col == 1 ? 125 : col == 2 ? 190 : 150;
                g.setColorAt(0, accent.darker(shade));
                g.setColorAt(1, accent.darker(shade + 50));
                p.setPen(QPen(col == 1 ? accent.lighter(120) : accent.darker(110), 1));
                p.setBrush(g);
                p.drawRoundedRect(face, 4, 4);
                // The bright edge is 2.5 pixels high, ends one pixel above the cell's bottom and
                // is inset by 4 at each side, clear of the plate's rounded corners.
                p.setPen(Qt::NoPen);
                p.setBrush(accent.lighter(col == 1 ? 135 : 115));
                p.drawRoundedRect(QRectF(cell.left() + 4, cell.bottom() - 3.5, cellW - 8, 2.5), 1.2, 1.2);
                glyphColor = Qt::white;
            }
            // The 16-pixel box spans columns 8 to 23 and so ends just before the middle column 24;
            // moved further right, the glyph would be distorted when the button is widened. With
            // 12 pixels above and below, it is centred in the height of 40.
            DrawToolGlyph(p, QRectF(cell.left() + 8, cell.top() + 12, 16, 16), glyph, glyphColor);
        }
    }
    p.end();
    return Flatten(canvas);
}

// Minimise, maximise or restore, and exit: flat glyphs that light up under the mouse; exit turns
// red. rows 2 gives the maximise button its second row, shown while the window is restored.
QImage CaptionButton(ToolGlyph glyph, ToolGlyph checkedGlyph, int rows, bool danger) {
    // The three columns are normal, hover and pressed. With one row checkedGlyph is never drawn,
    // so callers pass the same glyph twice.
    const int cellW = 39, cellH = 40;
    QImage canvas = Canvas(cellW * 3, cellH * rows);
    QPainter p(&canvas);
    Antialias(p);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF cell(col * cellW, row * cellH, cellW, cellH);
            const QRectF face = cell.adjusted(0.5, 0.5, -0.5, -0.5);
            QColor glyphColor = Color("ID_color_main_toolbar_text_normal");
            // The normal cell gets no plate, so the header shows around the glyph until the mouse
            // is over the button.
            if (col > 0) {
                const QColor fill = danger ? (col == 1 ? QColor(200, 52, 44) : QColor(150, 36, 30))
                                           : (col == 1 ? QColor(56, 65, 77) : QColor(24, 28, 33));
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(face, 4, 4);
                // The condition groups as (danger || col == 1): the glyph is white on both red
                // plates and on the grey hover plate, and takes the light accent only on the dark
                // pressed plate.
                glyphColor = danger || col == 1 ? Qt::white : Color("ID_color_accent").lighter(130);
            }
            DrawToolGlyph(p, cell, row == 0 ? glyph : checkedGlyph, glyphColor);
        }
    }
    p.end();
    return Flatten(canvas);
}

// The program's mark and name, for the header's left end (Config.ini Custom/Logo names the file).
QImage Logo() {
    // This picture is not part of DrawAll(); main() calls it separately, and only when a logo path
    // is given. It has the height of HeaderPane(), and the unpainted area around the mark and the
    // name becomes the key colour.
    const int w = 206, h = 56;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    DrawBrand(p, QPointF(16, 14), QRectF(56, 0, w - 58, h));
    p.end();
    return Flatten(canvas);
}

// Folding pane: a title strip (top margin of ID_Layout_folding_pane_border) above the section body.
// Rows are read from the top without scaling, so the picture is as tall as a section can grow.
QImage AuxiliaryToolbar() {
    // title is the height of the strip, rows 0 to 25. The gradient, the dark line under it and the
    // accent mark all depend on it, while the body below is a flat colour and can be cut off at
    // any height.
    const int w = 21, h = 720, title = 26;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    const QColor border = Color("ID_color_panel_border");
    p.fillRect(0, 0, w, h, Color("ID_color_panel_bkgnd"));
    QLinearGradient g(0, 0, 0, title);
    g.setColorAt(0, QColor(56, 65, 75));
    g.setColorAt(1, QColor(45, 52, 61));
    p.fillRect(0, 0, w, title, g);
    p.fillRect(0, title - 1, w, 1, QColor(22, 26, 31));
    // The white line has an alpha of only 22 but lies on the opaque gradient, so it lightens the
    // row instead of falling below the limit in Flatten().
    p.fillRect(0, 0, w, 1, QColor(255, 255, 255, 22));
    p.fillRect(0, 0, 1, h, border);
    p.fillRect(w - 1, 0, 1, h, border);
    // the accent mark at the title's left edge
    p.fillRect(1, 5, 3, title - 10, Color("ID_color_accent"));
    p.end();
    return Flatten(canvas);
}

// Side pane frame (9-slice, centre not drawn); the edge facing the main view carries the accent.
QImage SidePane(bool dockedLeft) {
    // The odd size leaves one middle row and column for the slices.
    const int s = 29;
    QImage canvas = Canvas(s, s);
    QPainter p(&canvas);
    p.fillRect(0, 0, s, s, Color("ID_color_dlg_bkgnd"));
    p.setPen(Color("ID_color_panel_border"));
    // A one-pixel outline is one pixel larger than the rectangle given, so s - 1 reaches exactly
    // the last row and column. The faint inner line uses s - 3 for the same reason.
    p.drawRect(0, 0, s - 1, s - 1);
    p.setPen(QColor(255, 255, 255, 14));
    p.drawRect(1, 1, s - 3, s - 3);
    // A pane docked at the left has the main view on its right, so its accent goes to the last
    // column, and to column 0 for one docked at the right. It is painted last to replace the
    // border there.
    const int edge = dockedLeft ? s - 1 : 0;
    p.fillRect(edge, 0, 1, s, Color("ID_color_accent").darker(170));
    p.end();
    return Flatten(canvas);
}

// Opaque from top to bottom, with an accent line in the last row. DrawAll() passes the tab height
// plus 5, so the strip is taller than the tabs of TabItem() that go with it.
QImage TabBackground(int h) {
    const int w = 21;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(27, 31, 37));
    g.setColorAt(1, QColor(33, 38, 45));
    p.fillRect(0, 0, w, h, g);
    p.fillRect(0, h - 1, w, 1, Color("ID_color_accent").darker(130));
    p.end();
    return Flatten(canvas);
}

// Four tab looks side by side: 0 selected, 1 hover, 2 normal, 3 disabled.
QImage TabItem(int cellW, int h) {
    QImage canvas = Canvas(cellW * 4, h);
    QPainter p(&canvas);
    Antialias(p);
    for (int i = 0; i < 4; ++i) {
        const QRectF r(i * cellW + 0.5, 0.5, cellW - 1, h + 6); // bottom corners hang below the cell
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        QLinearGradient g(r.topLeft(), QPointF(r.left(), h));
        QColor border = Color("ID_color_panel_border");
        // The selected tab fades into the dialog background, the colour that MainContainerPane()
        // also uses for its frame, and is the only one with the accent as its outline.
        if (i == 0) {
            g.setColorAt(0, QColor(58, 68, 80));
            g.setColorAt(1, Color("ID_color_dlg_bkgnd"));
            border = Color("ID_color_accent");
        } else if (i == 1) {
            g.setColorAt(0, QColor(52, 60, 70));
            g.setColorAt(1, QColor(40, 46, 54));
        } else if (i == 2) {
            g.setColorAt(0, QColor(44, 51, 60));
            g.setColorAt(1, QColor(34, 39, 46));
        } else {
            g.setColorAt(0, QColor(36, 41, 47));
            g.setColorAt(1, QColor(32, 36, 42));
        }
        p.setPen(QPen(border, 1));
        p.setBrush(g);
        // The clip cuts off the part of the shape that hangs below the picture and keeps each tab
        // within its own cell. Setting a clip replaces the previous one, so cells do not end up
        // limited to the area of the first.
        p.setClipRect(QRectF(i * cellW, 0, cellW, h));
        p.drawPath(path);
        if (i == 0)
            p.fillRect(QRectF(i * cellW + 5, 1, cellW - 10, 2), Color("ID_color_accent"));
    }
    p.end();
    return Flatten(canvas);
}

// Slider channel: three full-length cells stacked (beyond the thumb, before it, disabled).
QImage SliderChannel(int w, int cellH) {
    // Each state takes the full width, because the channel is not cut into caps; the cells are
    // therefore stacked instead of lying side by side.
    QImage canvas = Canvas(w, cellH * 3);
    QPainter p(&canvas);
    Antialias(p);
    const QColor fills[3] = {QColor(20, 24, 29), Color("ID_color_accent"), QColor(44, 49, 55)};
    const QColor borders[3] = {Color("ID_color_panel_border"), Color("ID_color_accent").darker(130),
                               QColor(52, 58, 65)};
    for (int i = 0; i < 3; ++i) {
        const double groove = 5;
        // Centres the 5-pixel groove in its cell. With cells 15 high, the second groove starts at
        // 15 + 5 = 20. The corner radius of 2.5 is half the groove, which rounds its ends fully,
        // and the rest of the cell stays transparent.
        const QRectF r(1.5, i * cellH + (cellH - groove) / 2.0, w - 3, groove);
        p.setPen(QPen(borders[i], 1));
        p.setBrush(fills[i]);
        p.drawRoundedRect(r, 2.5, 2.5);
    }
    p.end();
    return Flatten(canvas);
}

// Slider thumb: normal, hover, pressed, disabled.
QImage SliderThumb(int cellW, int h) {
    QImage canvas = Canvas(cellW * 4, h);
    QPainter p(&canvas);
    Antialias(p);
    const QColor accent = Color("ID_color_accent");
    for (int i = 0; i < 4; ++i) {
        // The circle is two pixels narrower than the cell and centred in the height: a 13 by 15
        // cell gives a diameter of 11, with its box starting at y 2. A cell lower than the circle
        // would cut it off.
        const QRectF r(i * cellW + 1, (h - (cellW - 2)) / 2.0, cellW - 2, cellW - 2);
        // Moving the gradient's centre up and to the left makes the knob look lit from there. The
        // radius is the circle's full width, so its rim gets only part of the darkening towards
        // the second colour.
        QRadialGradient g(r.center() - QPointF(1.5, 1.5), r.width());
        QColor face = i == 0   ? QColor(214, 220, 228)
                      : i == 1 ? QColor(255, 255, 255)
                      : i == 2 ? accent.lighter(115)
                               : QColor(88, 95, 104);
        g.setColorAt(0, face.lighter(108));
        g.setColorAt(1, face.darker(125));
        p.setPen(QPen(i == 1 || i == 2 ? accent : QColor(18, 21, 25), 1.2));
        p.setBrush(g);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.end();
    return Flatten(canvas);
}

// Glyphs of the play-control buttons; `alt` is the checked row (pause instead of play).
enum class PlayGlyph {
    PlayPause,
    Stop,
    PrevFrame,
    NextFrame,
    Sync,
    Sound,
    Record,
    Snapshot,
    OpenFile,
    SaveFile
};

// alt changes only PlayPause, which becomes two bars, and Record, which turns red; the other
// glyphs look the same in both rows. The painter's pen and brush are not restored here. That works
// because DrawButtonFace() sets its own for the next cell, and each call starts by setting them
// again.
void DrawPlayGlyph(QPainter& p, const QRectF& r, PlayGlyph glyph, bool alt, const QColor& c) {
    Antialias(p);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF m = r.center();
    const double h = r.height();
    auto triangle = [&p](QPointF a, QPointF b, QPointF d) { p.drawPolygon(QPolygonF() << a << b << d); };
    switch (glyph) {
    case PlayGlyph::PlayPause:
        if (alt) {
            // With the 14-pixel box that DrawAll() passes, the bars cover 2 to 6 and 8 to 12,
            // leaving a gap of two pixels.
            p.drawRect(QRectF(r.left() + 2, r.top(), 4, h));
            p.drawRect(QRectF(r.right() - 6, r.top(), 4, h));
        } else {
            triangle(r.topLeft() + QPointF(2, 0), r.bottomLeft() + QPointF(2, 0), QPointF(r.right(), m.y()));
        }
        break;
    case PlayGlyph::Stop:
        p.drawRect(r.adjusted(1, 1, -1, -1));
        break;
    case PlayGlyph::PrevFrame:
        p.drawRect(QRectF(r.left(), r.top(), 3, h));
        // The tip stops at 4, one pixel away from the 3-pixel bar, so that the two shapes stay
        // apart. NextFrame is the mirror image.
        triangle(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()), QPointF(r.left() + 4, m.y()));
        break;
    case PlayGlyph::NextFrame:
        p.drawRect(QRectF(r.right() - 3, r.top(), 3, h));
        triangle(r.topLeft(), r.bottomLeft(), QPointF(r.right() - 4, m.y()));
        break;
    case PlayGlyph::Sync:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2));
        // From 30 degrees on by 300 leaves an opening of 60 degrees at the right. This glyph is a
        // stroke, so the fill is switched off for it.
        p.drawArc(r, 30 * 16, 300 * 16);
        break;
    case PlayGlyph::Sound:
        p.drawRect(QRectF(r.left(), m.y() - 3, 4, 6));
        triangle(QPointF(r.left() + 2, m.y()), QPointF(m.x() + 2, r.top()), QPointF(m.x() + 2, r.bottom()));
        break;
    case PlayGlyph::Record:
        // The checked row has a fixed red instead of the state's glyph colour, so hover and
        // pressed differ only in the face there.
        p.setBrush(alt ? QColor(229, 72, 62) : c);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        break;
    case PlayGlyph::Snapshot:
        p.drawRoundedRect(r.adjusted(0, 3, 0, 0), 2, 2);
        // The lens is not cut out but painted in a fixed dark shade over the body, so it does not
        // follow the colour of the face. The notch in SaveFile is made the same way.
        p.setBrush(QColor(30, 35, 41));
        p.drawEllipse(QRectF(m.x() - 3, m.y() - 1, 6, 6));
        break;
    case PlayGlyph::OpenFile:
        p.drawRect(QRectF(r.left(), r.top() + 3, r.width(), h - 3));
        p.drawRect(QRectF(r.left(), r.top(), r.width() / 2, 4));
        break;
    case PlayGlyph::SaveFile:
        p.drawRect(r);
        p.setBrush(QColor(30, 35, 41));
        p.drawRect(QRectF(r.left() + 3, r.top(), r.width() - 6, h / 3));
        break;
    }
}

// Time line ruler: a cap at each end around one middle column that is stretched over the ruler.
QImage TimeRuler() {
    // Two caps of 4 pixels and the middle column make a width of 9. The border runs along the top
    // and both ends, not along the bottom; because the end lines lie within the caps, stretching
    // the middle does not widen them.
    const int cap = 4, h = 40;
    QImage canvas = Canvas(cap * 2 + 1, h);
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(46, 53, 61));
    g.setColorAt(1, QColor(32, 37, 43));
    p.fillRect(0, 0, cap * 2 + 1, h, g);
    p.fillRect(0, 0, cap * 2 + 1, 1, Color("ID_color_panel_border"));
    p.fillRect(0, 0, 1, h, Color("ID_color_panel_border"));
    p.fillRect(cap * 2, 0, 1, h, Color("ID_color_panel_border"));
    p.end();
    return Flatten(canvas);
}

// The play-position handle, normal and pressed side by side: a pointer standing on the ruler's
// baseline.
QImage IndicatorHandle() {
    // The odd width puts the point of the pentagon at x 6.5, the centre of the middle column,
    // where the exact position is read. The shoulders lie at y 6 and the point at 11.5, the centre
    // of the last row.
    const int w = 13, h = 12;
    QImage canvas = Canvas(w * 2, h);
    QPainter p(&canvas);
    Antialias(p);
    const QColor faces[2] = {Color("ID_color_timeline_indicator"),
                             Color("ID_color_timeline_indicator").lighter(130)};
    for (int i = 0; i < 2; ++i) {
        const double x = i * w;
        QPolygonF shape;
        shape << QPointF(x + 1, 0.5) << QPointF(x + w - 1, 0.5) << QPointF(x + w - 1, h - 6.0)
              << QPointF(x + w / 2.0, h - 0.5) << QPointF(x + 1, h - 6.0);
        p.setPen(QPen(faces[i].darker(150), 1));
        p.setBrush(faces[i]);
        p.drawPolygon(shape);
    }
    p.end();
    return Flatten(canvas);
}

// The cursor's time tip: a rounded label that holds "YYYY-MM-DD HH:MM:SS".
QImage TimeTip() {
    const int w = 128, h = 18;
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    Antialias(p);
    // The outline takes the text colour, so the label's frame and the time written in it match.
    p.setPen(QPen(Color("ID_color_timeline_time_tip_text"), 1));
    p.setBrush(Color("ID_color_timeline_time_tip_bkgnd"));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.end();
    return Flatten(canvas);
}

// Worktable pane: a thin frame around a dark work area (9-slice; the centre is stretched).
QImage MainContainerPane() {
    // Three fills inside each other build the frame: 3 pixels of dialog background, a border line
    // of 1 pixel and the work area of 13 by 13 in the middle. DrawAll() stores the same picture
    // under several names, so a change here affects each of those panes.
    const int s = 21;
    QImage canvas = Canvas(s, s);
    QPainter p(&canvas);
    p.fillRect(0, 0, s, s, Color("ID_color_dlg_bkgnd"));
    p.fillRect(3, 3, s - 6, s - 6, Color("ID_color_panel_border"));
    p.fillRect(4, 4, s - 8, s - 8, Color("ID_color_multi_display_bkgnd"));
    p.end();
    return Flatten(canvas);
}

// The window icon: the program's mark, a lens in a ring, on a rounded tile.
// Six 16-pixel cells: signal strength from no bar (0) to five bars (5).
QImage WifiSignals() {
    const int s = 16, count = 6;
    QImage canvas = Canvas(s * count, s);
    QPainter p(&canvas);
    Antialias(p);
    // Lit bars in the accent colour and unlit ones in a mid grey read the same on a light list and a
    // dark one (light bars over dark ones looked like the opposite signal on a light list).
    const QColor on = Color("ID_color_accent");
    const QColor off = Color("ID_color_text_dim");
    // The cell number is also the number of lit bars, through bar < cell: cell 0 lights none, cell
    // 3 lights bars 0 to 2, and cell 5 lights all five.
    for (int cell = 0; cell < count; ++cell)
        for (int bar = 0; bar < 5; ++bar) {
            // The heights are 3, 5.5, 8, 10.5 and 13, measured up from a baseline one pixel above
            // the bottom. The last bar ends at x 14.7, within its 16-pixel cell.
            const double h = 3 + bar * 2.5;
            p.fillRect(QRectF(cell * s + 1.5 + bar * 2.8, s - 1 - h, 2, h), bar < cell ? on : off);
        }
    p.end();
    return Flatten(canvas);
}

// Repeats the mark of DrawBrand() with a thicker ring and a larger centre, on a tile whose corners
// outside the rounding become transparent.
QImage MainIcon() {
    const int s = 48;
    QImage canvas = Canvas(s, s);
    QPainter p(&canvas);
    Antialias(p);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor(52, 60, 70));
    g.setColorAt(1, QColor(27, 31, 37));
    p.setPen(QPen(Color("ID_color_panel_border"), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 9, 9);
    const QRectF ring(9, 9, s - 18, s - 18);
    p.setPen(QPen(Color("ID_color_accent"), 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(Color("ID_color_text"));
    p.drawEllipse(ring.center(), 7, 7);
    p.end();
    return Flatten(canvas);
}

// Status icons of a video pane, one per state bit: recording, listening, talking, synchronous
// play, (unused), tour, (unused), (unused).
QImage PlayerStatusIcons() {
    // The cell index is the number of the state bit, so the cells without an icon, 4, 6 and 7,
    // must stay in the strip as blanks. Closing the gaps would shift the tour icon away from its
    // bit.
    const int s = 14, count = 8;
    QImage canvas = Canvas(s * count, s);
    QPainter p(&canvas);
    Antialias(p);
    const QColor text = Color("ID_color_text");
    auto cell = [&](int i) { return QRectF(i * s, 0, s, s); };
    // 0 recording: a red dot
    p.setPen(Qt::NoPen);
    p.setBrush(Color("ID_color_alarm"));
    p.drawEllipse(cell(0).center(), 4.5, 4.5);
    // 1 listening: a loudspeaker
    {
        const QRectF r = cell(1);
        QPainterPath path;
        path.moveTo(r.left() + 2, r.top() + 5);
        path.lineTo(r.left() + 5, r.top() + 5);
        path.lineTo(r.left() + 8, r.top() + 2);
        path.lineTo(r.left() + 8, r.top() + 12);
        path.lineTo(r.left() + 5, r.top() + 9);
        path.lineTo(r.left() + 2, r.top() + 9);
        path.closeSubpath();
        p.setBrush(text);
        p.drawPath(path);
        p.setPen(QPen(text, 1.2));
        p.setBrush(Qt::NoBrush);
        // From -60 over 120 degrees the arc bulges to the right, away from the loudspeaker, as a
        // sound wave.
        p.drawArc(QRectF(r.left() + 6, r.top() + 4, 6, 6), -60 * 16, 120 * 16);
    }
    // 2 talking: a microphone
    {
        const QRectF r = cell(2);
        p.setPen(Qt::NoPen);
        p.setBrush(text);
        p.drawRoundedRect(QRectF(r.left() + 5, r.top() + 1.5, 4, 7), 2, 2);
        p.setPen(QPen(text, 1.2));
        p.setBrush(Qt::NoBrush);
        // The arc from 180 degrees over 180 more runs from the left through the bottom to the
        // right: a cradle under the capsule, with the stand below it.
        p.drawArc(QRectF(r.left() + 3, r.top() + 4, 8, 7), 180 * 16, 180 * 16);
        p.drawLine(QPointF(r.center().x(), r.top() + 11), QPointF(r.center().x(), r.top() + 13));
    }
    // 3 synchronous play: two linked rings
    {
        const QRectF r = cell(3);
        // No brush is set for this cell: the rings stay hollow because the microphone's block left
        // the fill switched off. If the blocks are reordered, the brush has to be cleared here.
        // The ring boxes overlap by one pixel, which links them.
        p.setPen(QPen(Color("ID_color_accent").lighter(120), 1.4));
        p.drawEllipse(QRectF(r.left() + 1.5, r.top() + 4, 6, 6));
        p.drawEllipse(QRectF(r.left() + 6.5, r.top() + 4, 6, 6));
    }
    // 5 tour: a loop with an arrow head
    {
        const QRectF r = cell(5);
        p.setPen(QPen(Color("ID_color_ok"), 1.4));
        // The loop leaves an opening of 60 degrees at the right, and the filled head sits at its
        // upper end.
        p.drawArc(QRectF(r.left() + 2.5, r.top() + 2.5, 9, 9), 30 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Color("ID_color_ok"));
        QPainterPath head;
        head.moveTo(r.left() + 12.5, r.top() + 2);
        head.lineTo(r.left() + 12.5, r.top() + 7);
        head.lineTo(r.left() + 8, r.top() + 5);
        head.closeSubpath();
        p.drawPath(head);
    }
    p.end();
    return Flatten(canvas);
}

// --- icons --------------------------------------------------------------------------------------

enum class Icon { Camera, Recorder, Server, Region, Channel };

// The shapes are drawn at fixed offsets from the top left of r and fit a box of 16 by 16; a larger
// r would only move the lamp. color tints the line work and, darkened, the fill.
void DrawIcon(QPainter& p, const QRectF& r, Icon icon, const QColor& color, const QColor& lamp) {
    p.save();
    Antialias(p);
    p.setPen(QPen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    const double x = r.left(), y = r.top();
    switch (icon) {
    case Icon::Camera: {
        QPainterPath body;
        body.addRoundedRect(QRectF(x + 1.5, y + 4.5, 10, 6), 1.5, 1.5);
        p.setBrush(color.darker(160));
        p.drawPath(body);
        p.drawLine(QPointF(x + 11.5, y + 6.5), QPointF(x + 14.5, y + 5));
        p.drawLine(QPointF(x + 14.5, y + 5), QPointF(x + 14.5, y + 10));
        p.drawLine(QPointF(x + 14.5, y + 10), QPointF(x + 11.5, y + 8.5));
        p.drawLine(QPointF(x + 5.5, y + 10.5), QPointF(x + 5.5, y + 14));
        p.drawLine(QPointF(x + 3, y + 14.5), QPointF(x + 8.5, y + 14.5));
        break;
    }
    case Icon::Recorder:
        p.setBrush(color.darker(160));
        p.drawRoundedRect(QRectF(x + 1.5, y + 4.5, 13, 7), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Three small lamps in the recorder's front, 2.5 pixels apart and 1.5 wide.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(x + 3 + i * 2.5, y + 7, 1.5, 2));
        break;
    case Icon::Server:
        p.setBrush(color.darker(160));
        p.drawRoundedRect(QRectF(x + 2.5, y + 1.5, 11, 5.5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(x + 2.5, y + 8.5, 11, 5.5), 1.2, 1.2);
        break;
    case Icon::Region: {
        QPainterPath folder;
        folder.moveTo(x + 1.5, y + 3.5);
        folder.lineTo(x + 6, y + 3.5);
        folder.lineTo(x + 7.5, y + 5);
        folder.lineTo(x + 14.5, y + 5);
        folder.lineTo(x + 14.5, y + 13.5);
        folder.lineTo(x + 1.5, y + 13.5);
        folder.closeSubpath();
        // The folder has its own fixed yellow and brown and ignores color.
        p.setBrush(QColor(214, 168, 72));
        p.setPen(QPen(QColor(150, 112, 40), 1));
        p.drawPath(folder);
        break;
    }
    case Icon::Channel:
        p.setBrush(color.darker(170));
        p.drawRoundedRect(QRectF(x + 1.5, y + 2.5, 13, 10), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        {
            QPainterPath play;
            play.moveTo(x + 6.5, y + 5);
            play.lineTo(x + 10.5, y + 7.5);
            play.lineTo(x + 6.5, y + 10);
            play.closeSubpath();
            p.drawPath(play);
        }
        break;
    }
    // A default-constructed QColor is invalid, which is how callers ask for an icon without a
    // lamp. The lamp is drawn last, over the icon's lower right corner, and its dark outline sets
    // it off from the icon.
    if (lamp.isValid()) {
        p.setPen(QPen(QColor(18, 21, 25), 1));
        p.setBrush(lamp);
        p.drawEllipse(QRectF(r.right() - 5.5, r.bottom() - 5.5, 5, 5));
    }
    p.restore();
}

// The position in the list is the cell index in the picture, so inserting an entry renumbers the
// icons after it.
QImage IconStrip(const std::vector<std::pair<Icon, QColor>>& icons) {
    const int s = 16;
    QImage canvas = Canvas(s * static_cast<int>(icons.size()), s);
    QPainter p(&canvas);
    for (size_t i = 0; i < icons.size(); ++i)
        DrawIcon(p, QRectF(static_cast<double>(i) * s, 0, s, s), icons[i].first, Color("ID_color_text"),
                 icons[i].second);
    p.end();
    return Flatten(canvas);
}

// --- PTZ and picture panes ------------------------------------------------------------------------

// The up arrow turned clockwise by the angle, for the eight direction buttons.
void DrawTurnedArrow(QPainter& p, const QRectF& r, double degrees, const QColor& color) {
    p.save();
    // With the origin moved to the centre and a rectangle laid around that origin, the arrow turns
    // about its own middle. Because y grows downwards, positive angles turn clockwise: 90 makes
    // the up arrow point right and 45 to the upper right.
    p.translate(r.center());
    p.rotate(degrees);
    DrawArrow(p, QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), Arrow::Up, color);
    p.restore();
}

void DrawPlusMinus(QPainter& p, const QRectF& r, bool plus, const QColor& color) {
    p.save();
    Antialias(p);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    // Half the length of a bar: in a 30-pixel button s is 6, so the bars are 12 pixels long.
    const double s = r.width() * 0.2;
    p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
    if (plus)
        p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
    p.restore();
}

enum class PaneGlyph {
    Zoom,
    Focus,
    Iris,
    Wiper,
    Light,
    Target,
    Sun,
    Contrast,
    Hue,
    Drop,
    Sharp,
    Speaker,
    Mic
};

// Shapes are multiples of s, so one glyph serves the small pane icons and the larger buttons,
// while the line width stays at 1.4.
void DrawPaneGlyph(QPainter& p, const QRectF& r, PaneGlyph glyph, const QColor& color) {
    p.save();
    Antialias(p);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // Half the shorter side, less a margin that keeps the strokes within r. A 16-pixel box gives
    // 6.5 and a 14-pixel box 5.5.
    const double s = std::min(r.width(), r.height()) / 2 - 1.5;
    switch (glyph) {
    case PaneGlyph::Zoom:
        // The lens is shifted up and left to make room for the handle. Its rim crosses the
        // diagonal at -0.2 + 0.6 * 0.707 = 0.22 s, so a handle starting at 0.25 s just touches it.
        p.drawEllipse(QPointF(c.x() - s * 0.2, c.y() - s * 0.2), s * 0.6, s * 0.6);
        p.drawLine(QPointF(c.x() + s * 0.25, c.y() + s * 0.25), QPointF(c.x() + s, c.y() + s));
        break;
    case PaneGlyph::Focus:
        p.drawEllipse(c, s * 0.85, s * 0.85);
        p.setBrush(color);
        p.drawEllipse(c, s * 0.25, s * 0.25);
        break;
    case PaneGlyph::Iris:
        p.drawEllipse(c, s * 0.85, s * 0.85);
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            // Each blade starts near the centre at angle a and ends on the rim 0.9 radians, about
            // 52 degrees, further round. That slant makes the six lines look like a diaphragm
            // instead of spokes.
            p.drawLine(QPointF(c.x() + std::cos(a) * s * 0.3, c.y() + std::sin(a) * s * 0.3),
                       QPointF(c.x() + std::cos(a + 0.9) * s * 0.85, c.y() + std::sin(a + 0.9) * s * 0.85));
        }
        break;
    case PaneGlyph::Wiper:
        p.drawArc(QRectF(c.x() - s, c.y() - s * 0.6, 2 * s, 2 * s), 20 * 16, 140 * 16);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.8), QPointF(c.x() + s * 0.6, c.y() - s * 0.4));
        break;
    case PaneGlyph::Light:
    case PaneGlyph::Sun:
        // The lighting switch and the brightness icon share this picture: a disc with eight rays
        // 45 degrees apart, kept clear of the disc and of the edge.
        p.drawEllipse(c, s * 0.42, s * 0.42);
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(c.x() + std::cos(a) * s * 0.65, c.y() + std::sin(a) * s * 0.65),
                       QPointF(c.x() + std::cos(a) * s * 0.95, c.y() + std::sin(a) * s * 0.95));
        }
        break;
    case PaneGlyph::Target:
        p.drawEllipse(c, s * 0.6, s * 0.6);
        p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
        break;
    case PaneGlyph::Contrast: {
        p.drawEllipse(c, s * 0.85, s * 0.85);
        QPainterPath half;
        half.moveTo(c);
        // Starting at the top, a positive sweep of 180 goes counter-clockwise through the left
        // side to the bottom, so the left half is the filled one.
        half.arcTo(QRectF(c.x() - s * 0.85, c.y() - s * 0.85, s * 1.7, s * 1.7), 90, 180);
        half.closeSubpath();
        p.setBrush(color);
        p.drawPath(half);
        break;
    }
    case PaneGlyph::Hue: {
        p.setPen(Qt::NoPen);
        const QColor hues[6] = {QColor(229, 72, 62),  QColor(229, 190, 62), QColor(76, 187, 108),
                                QColor(62, 190, 229), QColor(47, 100, 229), QColor(190, 72, 229)};
        for (int i = 0; i < 6; ++i) {
            p.setBrush(hues[i]);
            // Six slices of 60 degrees close the circle. They have no outline, and color is
            // ignored, so this glyph does not dim with the others.
            p.drawPie(QRectF(c.x() - s * 0.9, c.y() - s * 0.9, s * 1.8, s * 1.8), i * 60 * 16, 60 * 16);
        }
        break;
    }
    case PaneGlyph::Drop: {
        QPainterPath drop;
        drop.moveTo(c.x(), c.y() - s);
        // The two curves are mirror images that meet at the tip and at the base. The lower control
        // points have the same height as the base, which makes the drop round there and pointed at
        // the top.
        drop.cubicTo(QPointF(c.x() + s * 0.9, c.y()), QPointF(c.x() + s * 0.8, c.y() + s),
                     QPointF(c.x(), c.y() + s));
        drop.cubicTo(QPointF(c.x() - s * 0.8, c.y() + s), QPointF(c.x() - s * 0.9, c.y()),
                     QPointF(c.x(), c.y() - s));
        p.setBrush(color.darker(140));
        p.drawPath(drop);
        break;
    }
    case PaneGlyph::Sharp: {
        QPainterPath tri;
        tri.moveTo(c.x(), c.y() - s);
        tri.lineTo(c.x() + s, c.y() + s * 0.8);
        tri.lineTo(c.x() - s, c.y() + s * 0.8);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case PaneGlyph::Speaker: {
        QPainterPath path;
        path.moveTo(c.x() - s, c.y() - s * 0.35);
        path.lineTo(c.x() - s * 0.45, c.y() - s * 0.35);
        path.lineTo(c.x() + s * 0.1, c.y() - s * 0.9);
        path.lineTo(c.x() + s * 0.1, c.y() + s * 0.9);
        path.lineTo(c.x() - s * 0.45, c.y() + s * 0.35);
        path.lineTo(c.x() - s, c.y() + s * 0.35);
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - s * 0.2, c.y() - s * 0.6, s * 1.1, s * 1.2), -60 * 16, 120 * 16);
        break;
    }
    case PaneGlyph::Mic:
        p.setBrush(color);
        // The corner radius is half the width, which turns the rectangle into a capsule; the lower
        // half of an ellipse and a short line make the holder and the stand.
        p.drawRoundedRect(QRectF(c.x() - s * 0.35, c.y() - s, s * 0.7, s * 1.2), s * 0.35, s * 0.35);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - s * 0.7, c.y() - s * 0.6, s * 1.4, s * 1.2), 180 * 16, 180 * 16);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.6), QPointF(c.x(), c.y() + s));
        break;
    }
    p.restore();
}

// Background of a side-pane section: the panel colour with the glyphs at their places.
QImage PaneBackground(int w, int h, const std::vector<std::pair<QRectF, PaneGlyph>>& glyphs) {
    // The rectangles are positions in the pane itself and nothing is scaled, so a glyph has to be
    // moved together with the controls that lie beside it.
    QImage canvas = Canvas(w, h);
    QPainter p(&canvas);
    p.fillRect(0, 0, w, h, Color("ID_color_panel_bkgnd"));
    for (const auto& [r, glyph] : glyphs)
        DrawPaneGlyph(p, r, glyph, Color("ID_color_text_dim"));
    p.end();
    return Flatten(canvas);
}

QImage PtzPane(int h) {
    // The glyphs between the minus and plus buttons of zoom, focus and iris.
    return PaneBackground(232, h,
                          {{QRectF(164, 15, 16, 16), PaneGlyph::Zoom},
                           {QRectF(164, 49, 16, 16), PaneGlyph::Focus},
                           {QRectF(164, 83, 16, 16), PaneGlyph::Iris}});
}

QImage PictureParamPane() {
    // The two arrays belong together by index. Rows lie 24 pixels apart, with 32 before the
    // loudspeaker, which sets the two sound rows apart from the five picture rows.
    const PaneGlyph glyphs[7] = {PaneGlyph::Sun,   PaneGlyph::Contrast, PaneGlyph::Hue, PaneGlyph::Drop,
                                 PaneGlyph::Sharp, PaneGlyph::Speaker,  PaneGlyph::Mic};
    const int tops[7] = {8, 32, 56, 80, 104, 136, 160};
    std::vector<std::pair<QRectF, PaneGlyph>> icons;
    for (int i = 0; i < 7; ++i)
        icons.push_back({QRectF(12, tops[i], 16, 16), glyphs[i]});
    return PaneBackground(232, 216, icons);
}

// name becomes the key in the embedded name list and the name of the optional PNG file; the number
// of a picture is not kept here, since it follows from its place in the vector.
struct Picture {
    QString name;
    QImage image;
};

// The order of the add() calls fixes the numbers that main() gives out, so a picture inserted in
// the middle renumbers those after it. The name list is written in the same loop and stays in
// step.
std::vector<Picture> DrawAll() {
    std::vector<Picture> out;
    auto add = [&](const char* name, const QImage& image) {
        out.push_back({QString::fromLatin1(name), image});
    };
    // none is deliberately left without a value: an invalid colour tells DrawIcon() to draw no
    // lamp.
    const QColor ok = Color("ID_color_ok"), alarm = Color("ID_color_alarm"), none;
    const QColor off = QColor(110, 118, 128);

    // Setup lists: camera, recorder, server, region, channel.
    add("app_icons", IconStrip({{Icon::Camera, none},
                                {Icon::Recorder, none},
                                {Icon::Server, none},
                                {Icon::Region, none},
                                {Icon::Channel, none}}));
    // Device tree, by cell: 1 region; 2-5 DVS, NVR and other devices, 6-9 DVRs, 14-17 IP cameras and
    // channels, each not linked, online, no access, error. Cells 0, 10-13 and 18 are spare.
    const QColor noAccess = QColor(229, 160, 50);
    add("pell_tree_icons", IconStrip({{Icon::Channel, none},
                                      {Icon::Region, none},
                                      {Icon::Server, off},
                                      {Icon::Server, ok},
                                      {Icon::Server, noAccess},
                                      {Icon::Server, alarm},
                                      {Icon::Recorder, off},
                                      {Icon::Recorder, ok},
                                      {Icon::Recorder, noAccess},
                                      {Icon::Recorder, alarm},
                                      {Icon::Channel, off},
                                      {Icon::Channel, ok},
                                      {Icon::Channel, noAccess},
                                      {Icon::Channel, alarm},
                                      {Icon::Camera, off},
                                      {Icon::Camera, ok},
                                      {Icon::Camera, noAccess},
                                      {Icon::Camera, alarm},
                                      {Icon::Region, ok}}));

    add("header_pane", HeaderPane());
    add("toolbar", Toolbar());
    add("btn_liveview", WorktableButton(ToolGlyph::LiveView));
    add("btn_playback", WorktableButton(ToolGlyph::Playback));
    add("btn_map", WorktableButton(ToolGlyph::Map));
    add("btn_setup", WorktableButton(ToolGlyph::Setup));
    add("btn_exit", CaptionButton(ToolGlyph::Close, ToolGlyph::Close, 1, true));
    add("btn_min", CaptionButton(ToolGlyph::Minimise, ToolGlyph::Minimise, 1, false));
    // Unchecked while maximised (restore), checked while restored (maximise).
    add("btn_max", CaptionButton(ToolGlyph::Restore, ToolGlyph::Maximise, 2, false));
    add("main_container_pane", MainContainerPane());
    add("Setup_tab_pane", MainContainerPane());
    add("main_icon", MainIcon());
    add("Player_status_icons", PlayerStatusIcons());
    add("wifi_signals", WifiSignals());
    add("dlg_login", DlgLogin());
    add("Sys_info_pane", SysInfoPane());
    add("CPU_Chart", CpuChart());
    add("auxiliary_toolbar", AuxiliaryToolbar());
    add("side_pane_left", SidePane(true));
    add("side_pane_right", SidePane(false));
    add("side_pane", SidePane(true));

    // Side pane handles: expanded shows the way to collapse, the checked row (collapsed) the way back.
    auto handle = [](Arrow expanded, Arrow collapsed) {
        // The strip passes states 0 to 7, so state < 4 tells the unchecked row from the checked
        // one. The arrow is sized by the cell's width of 11, not by its height of 57.
        return ButtonStrip(11, 57, 4, 2, [=](QPainter& p, const QRectF& r, int state, const QColor& c) {
            DrawArrow(p, r, state < 4 ? expanded : collapsed, c);
        });
    };
    add("btn_side_pane_handle_right", handle(Arrow::Left, Arrow::Right));
    add("btn_side_pane_handle_left", handle(Arrow::Right, Arrow::Left));
    add("btn_fold_pane",
        ButtonStrip(17, 17, 4, 2, [](QPainter& p, const QRectF& r, int state, const QColor& c) {
            DrawArrow(p, r, state < 4 ? Arrow::Up : Arrow::Down, c);
        }));

    // Each number needs its layout in DrawLayoutGlyph(); 36 is the one that the default there
    // draws.
    for (int n : {1, 4, 6, 8, 9, 10, 16, 25, 36}) {
        // The name is built in a local variable, so it lives until add() has copied it into a
        // QString.
        const QByteArray name = "btn_" + QByteArray::number(n) + "_display";
        add(name.constData(),
            ButtonStrip(29, 25, 3, 2, [n](QPainter& p, const QRectF& r, int, const QColor& c) {
                DrawLayoutGlyph(p, r.adjusted(6, 4, -6, -4), n, c);
            }));
    }
    // No glyph, only faces: the button's caption is not part of the picture. The odd cell size
    // leaves a middle column and row to stretch.
    add("general_btn", ButtonStrip(41, 27, 4, 1, nullptr, 4));
    // Device list title strip: add (a plus) and search (a lens), normal, hover and pressed.
    add("btn_add_device", ButtonStrip(20, 18, 3, 1, [](QPainter& p, const QRectF& r, int, const QColor& c) {
            p.setPen(QPen(c, 2));
            const QPointF m = r.center();
            p.drawLine(QPointF(m.x() - 5, m.y()), QPointF(m.x() + 5, m.y()));
            p.drawLine(QPointF(m.x(), m.y() - 5), QPointF(m.x(), m.y() + 5));
        }));
    add("btn_srch_device", ButtonStrip(20, 18, 3, 1, [](QPainter& p, const QRectF& r, int, const QColor& c) {
            p.setPen(QPen(c, 2));
            p.setBrush(Qt::NoBrush);
            // The lens is moved up and left so that lens and handle together are centred: they
            // reach from -5 to about +4.5 around the middle of the cell.
            const QPointF m = r.center() + QPointF(-1.5, -1.5);
            p.drawEllipse(m, 3.5, 3.5);
            p.drawLine(m + QPointF(2.5, 2.5), m + QPointF(6, 6));
        }));
    // Setup worktable: the page buttons carry captions only; the pages' panes.
    add("btn_dev_manage", ButtonStrip(41, 25, 3, 2, nullptr, 4));
    add("btn_dev_config", ButtonStrip(41, 25, 3, 2, nullptr, 4));
    add("btn_local_config", ButtonStrip(41, 25, 3, 2, nullptr, 4));
    add("Setup_tab_pane", MainContainerPane());
    add("Main_view_pane", MainContainerPane());

    // Live-view tool bar: the split menu's icons and the player and tour buttons.
    for (int n : {1, 4, 6, 8, 9, 10, 16, 25, 36}) {
        // Menu icons are single 16 by 16 pictures without a button face, so everything but the
        // lines of the glyph is transparent.
        const QByteArray name = "menu_" + QByteArray::number(n) + "_display";
        QImage canvas = Canvas(16, 16);
        QPainter p(&canvas);
        // Popup menus are light: the glyph takes the skin's dark panel colour to be seen there.
        DrawLayoutGlyph(p, QRectF(1, 2, 14, 12), n, Color("ID_color_panel_bkgnd"));
        p.end();
        add(name.constData(), Flatten(canvas));
    }
    add("Liveview_main_view_pane", MainContainerPane());
    add("Main_view_pane", MainContainerPane());
    // Wraps a drawing function of painter, box and colour into a callback for ButtonStrip(). It
    // sets up the round pen and the empty brush, shrinks a 29 by 25 cell to a box of 13 by 13 and
    // restores the painter, so the functions passed in may change it freely. draw is captured by
    // copy, because the returned callback outlives this call.
    auto toolGlyph = [](auto draw) {
        return [draw](QPainter& p, const QRectF& r, int, const QColor& c) {
            p.save();
            Antialias(p);
            p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            draw(p, r.adjusted(8, 6, -8, -6), c);
            p.restore();
        };
    };
    add("btn_snapshot", ButtonStrip(29, 25, 4, 1, toolGlyph([](QPainter& p, const QRectF& r, const QColor&) {
                                        p.drawRoundedRect(r.adjusted(0, 2, 0, 0), 2, 2);
                                        p.drawEllipse(r.center() + QPointF(0, 1), 3.2, 3.2);
                                        p.drawLine(QPointF(r.left() + 3, r.top() + 2),
                                                   QPointF(r.left() + 5, r.top()));
                                    })));
    add("btn_full_screen",
        ButtonStrip(29, 25, 4, 1, toolGlyph([](QPainter& p, const QRectF& r, const QColor&) {
                        const double k = 4;
                        // dx and dy point from each corner into the box, so the same two lines
                        // draw all four corner brackets, each with arms of 4 pixels.
                        for (const auto& [corner, dx, dy] :
                             {std::tuple{r.topLeft(), 1.0, 1.0}, std::tuple{r.topRight(), -1.0, 1.0},
                              std::tuple{r.bottomLeft(), 1.0, -1.0},
                              std::tuple{r.bottomRight(), -1.0, -1.0}}) {
                            p.drawLine(corner, corner + QPointF(dx * k, 0));
                            p.drawLine(corner, corner + QPointF(0, dy * k));
                        }
                    })));
    add("btn_record", ButtonStrip(29, 25, 4, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor&) {
                                      p.setPen(Qt::NoPen);
                                      // The dot has the alarm colour in all eight states, so only
                                      // the face behind it tells recording from not recording.
                                      p.setBrush(Color("ID_color_alarm"));
                                      p.drawEllipse(r.center(), 4.5, 4.5);
                                  })));
    add("btn_listen", ButtonStrip(29, 25, 4, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor& c) {
                                      // DrawPaneGlyph() sizes itself by the shorter side, here the
                                      // width of 13, which gives a scale of 5.
                                      DrawPaneGlyph(p, r.adjusted(0, -1, 0, 1), PaneGlyph::Speaker, c);
                                  })));
    add("btn_talkback",
        ButtonStrip(29, 25, 4, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor& c) {
                        DrawPaneGlyph(p, r.adjusted(0, -1, 0, 1), PaneGlyph::Mic, c);
                    })));
    add("btn_side_pane_dock",
        ButtonStrip(29, 25, 3, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor& c) {
                        p.drawRect(r);
                        p.fillRect(QRectF(r.right() - 4, r.top(), 4, r.height()), c);
                    })));
    add("btn_layout_tour",
        ButtonStrip(29, 25, 3, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor&) {
                        const QRectF ring(r.center().x() - 5, r.center().y() - 5, 10, 10);
                        // The arc runs from 40 degrees on by 290 and leaves its gap at the right,
                        // where two short lines at the box's upper corner form the arrow head.
                        p.drawArc(ring, 40 * 16, 290 * 16);
                        p.drawLine(ring.topRight() + QPointF(-1, 1), ring.topRight() + QPointF(-1, -3));
                        p.drawLine(ring.topRight() + QPointF(-1, 1), ring.topRight() + QPointF(-5, 1));
                    })));
    add("btn_map_display",
        ButtonStrip(29, 25, 3, 2, toolGlyph([](QPainter& p, const QRectF& r, const QColor&) {
                        const QRectF map(r.left(), r.top(), r.width(), r.height() * 0.6);
                        p.drawRect(map);
                        // One large rectangle takes the upper 60 percent, and four small ones
                        // along the bottom share the width. Each is drawn one pixel narrower than
                        // its share to keep them apart.
                        const double w = r.width() / 4;
                        for (int i = 0; i < 4; ++i)
                            p.drawRect(QRectF(r.left() + i * w, r.bottom() - 3, w - 1, 3));
                    })));

    // PTZ pane: round direction buttons, minus and plus pairs, switches with a checked row.
    const std::pair<const char*, double> directions[] = {
        {"btn_ptz_up", 0},     {"btn_ptz_right_up", 45},   {"btn_ptz_right", 90}, {"btn_ptz_right_down", 135},
        {"btn_ptz_down", 180}, {"btn_ptz_left_Down", 225}, {"btn_ptz_left", 270}, {"btn_ptz_left_up", 315}};
    // The angle is the clockwise turn of the up arrow. The init capture gives the lambda its own
    // copy of the loop's binding, and the radius of 15, half of 30, makes the faces round.
    for (const auto& [name, angle] : directions)
        add(name, ButtonStrip(
                      30, 30, 4, 1,
                      [a = angle](QPainter& p, const QRectF& r, int, const QColor& c) {
                          DrawTurnedArrow(p, r, a, c);
                      },
                      15));
    add("btn_ptz_center", ButtonStrip(
                              30, 30, 4, 2,
                              [](QPainter& p, const QRectF& r, int, const QColor& c) {
                                  DrawPaneGlyph(p, r.adjusted(8, 8, -8, -8), PaneGlyph::Target, c);
                              },
                              15));
    // The third value picks plus or minus, and the second the number of columns: the iris buttons
    // have four and so include a disabled look, which the zoom and focus buttons lack.
    for (const auto& [name, count, plus] :
         {std::tuple{"btn_zoom_out", 3, false}, std::tuple{"btn_zoom_in", 3, true},
          std::tuple{"btn_focus_near", 3, false}, std::tuple{"btn_focus_far", 3, true},
          std::tuple{"btn_iris_deflate", 4, false}, std::tuple{"btn_iris_inflate", 4, true}})
        add(name, ButtonStrip(
                      30, 30, count, 1,
                      [up = plus](QPainter& p, const QRectF& r, int, const QColor& c) {
                          DrawPlusMinus(p, r, up, c);
                      },
                      15));
    // These are round as well, with a radius of 13 for cells of 26; the margin of 5 leaves a
    // 16-pixel box for the glyph.
    for (const auto& [name, glyph] :
         {std::pair{"btn_wiper", PaneGlyph::Wiper}, std::pair{"btn_lighting", PaneGlyph::Light},
          std::pair{"btn_auto_focus", PaneGlyph::Target}})
        add(name, ButtonStrip(
                      26, 26, 4, 2,
                      [g = glyph](QPainter& p, const QRectF& r, int, const QColor& c) {
                          DrawPaneGlyph(p, r.adjusted(5, 5, -5, -5), g, c);
                      },
                      13));
    // Both heights get the three glyphs at the same places; the taller picture only has more empty
    // panel below.
    add("ptz_pane", PtzPane(228));
    add("ptz_pane_expand", PtzPane(292));
    // Channel and thumb are 15 pixels high, so the groove and the knob are centred on the same
    // line when one is laid over the other.
    add("ptz_speed_slider_channel", SliderChannel(121, 15));
    add("ptz_speed_slider_thumb", SliderThumb(13, 15));
    add("side_panel_general_btn", ButtonStrip(41, 24, 4, 2, nullptr, 4));
    add("pane_expand_btn",
        ButtonStrip(17, 17, 3, 2, [](QPainter& p, const QRectF& r, int state, const QColor& c) {
            // The strip has only three columns, but its second row still begins at state 4, so the
            // test for the direction holds.
            DrawArrow(p, r, state < 4 ? Arrow::Down : Arrow::Up, c);
        }));
    add("general_channel_param_adjust_pane", PictureParamPane());
    add("chn_gen_para_ad_slider_channel", SliderChannel(121, 15));
    add("chn_gen_para_ad_slider_thumb", SliderThumb(13, 15));
    add("time_ruler", TimeRuler());
    add("indicator_handle", IndicatorHandle());
    add("time_tip", TimeTip());
    for (const auto& [name, plus] :
         {std::pair{"btn_timeline_zoom_in", true}, std::pair{"btn_timeline_zoom_out", false}})
        add(name,
            ButtonStrip(16, 16, 3, 1, [plus = plus](QPainter& p, const QRectF& r, int, const QColor& c) {
                p.setPen(QPen(c, 2));
                const QPointF m = r.center();
                p.drawLine(QPointF(m.x() - 4, m.y()), QPointF(m.x() + 4, m.y()));
                if (plus)
                    p.drawLine(QPointF(m.x(), m.y() - 4), QPointF(m.x(), m.y() + 4));
            }));
    // Play controls: glyphs drawn in the button's state colour.
    {
        // Passes state >= 4 as alt. A button with one row never gets there and shows its plain
        // glyph only. The inset of 7 turns the 28-pixel cell into a box of 14.
        auto glyphButton = [&add](const char* name, int rows, PlayGlyph glyph) {
            add(name, ButtonStrip(28, 28, 4, rows,
                                  [glyph](QPainter& p, const QRectF& r, int state, const QColor& c) {
                                      DrawPlayGlyph(p, r.adjusted(7, 7, -7, -7), glyph, state >= 4, c);
                                  }));
        };
        glyphButton("btn_play_pause", 2, PlayGlyph::PlayPause);
        glyphButton("btn_stop", 1, PlayGlyph::Stop);
        glyphButton("btn_prev_frame", 1, PlayGlyph::PrevFrame);
        glyphButton("btn_next_frame", 1, PlayGlyph::NextFrame);
        glyphButton("btn_sync_play", 2, PlayGlyph::Sync);
        glyphButton("btn_playback_audio", 2, PlayGlyph::Sound);
        glyphButton("playback_btn_record", 2, PlayGlyph::Record);
        glyphButton("playback_btn_snapshot", 1, PlayGlyph::Snapshot);
        glyphButton("btn_open_file", 1, PlayGlyph::OpenFile);
        glyphButton("btn_save_file", 1, PlayGlyph::SaveFile);
    }
    add("play_speed_slider_channel", SliderChannel(121, 15));
    add("play_speed_slider_thumb", SliderThumb(13, 15));
    add("playback_volume_slider_channel", SliderChannel(91, 15));
    add("playback_volume_slider_thumb", SliderThumb(13, 15));
    add("timeline_zoom_slider_channel", SliderChannel(91, 15));
    add("timeline_zoom_slider_thumb", SliderThumb(13, 15));

    for (const char* prefix : {"layout_tab", "setup_tab"}) {
        // Comparing through QByteArray tests the text; comparing two const char pointers would
        // test addresses. The height goes to the tab looks as it is and to the background with 5
        // more: 27 and 32 for the layout tabs, 31 and 36 for the setup tabs.
        const int h = QByteArray(prefix) == "layout_tab" ? 27 : 31;
        add((QByteArray(prefix) + "_bk").constData(), TabBackground(h + 5));
        add((QByteArray(prefix) + "_item").constData(), TabItem(41, h));
        add((QByteArray(prefix) + "_scroll_btn").constData(),
            ButtonStrip(17, 17, 4, 2, [](QPainter& p, const QRectF& r, int state, const QColor& c) {
                // One picture serves both directions: the first row points left and the second
                // right.
                DrawArrow(p, r, state < 4 ? Arrow::Left : Arrow::Right, c);
            }));
    }
    return out;
}

// The bytes must not be empty, because C++ has no array of size zero. main() meets this: the name
// list has its header line, and ReadColors() adds at least one line end even for an empty file.
QByteArray CArray(const QByteArray& name, const QByteArray& bytes) {
    QByteArray out = "static const unsigned char " + name + "[] = {";
    for (int i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0)
            out += '\n';
        // The cast keeps bytes from 0x80 up from being written as negative numbers, which an
        // unsigned char initialiser in braces would reject. The comma after the last value is
        // allowed there.
        out += QByteArray::number(static_cast<unsigned char>(bytes[i])) + ',';
    }
    return out + "};\n";
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before any text is drawn, since fonts need it. It also takes Qt's own options,
    // such as -platform, out of argc and argv, so the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: skin_generator SKINLAYOUT.ini OUT.cpp [PNG_DIR [LOGO.bmp]]\n";
        return 2;
    }
    QByteArray layout;
    // Must run before DrawAll() and Logo(), which would otherwise find no colours and draw in the
    // fallback red.
    if (!ReadColors(QString::fromLocal8Bit(argv[1]), &layout)) {
        QTextStream(stderr) << "skin_generator: cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::vector<Picture> pictures = DrawAll();
    const QString pngDir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!pngDir.isEmpty())
        QDir().mkpath(pngDir);

    QByteArray resid = "[bitmap_res_id]\r\n";
    QByteArray cpp = "// Written by skin_generator at build time.\n#include \"skin_resources.h\"\n\n";
    // The table rows are collected apart from the arrays, because the arrays have to be defined in
    // the generated source before a table can name them.
    QByteArray table;
    int id = 1000;
    // One pass gives each picture its number in three places: the array's name, the table row and
    // the name list. The first picture, app_icons, becomes kBitmap1000 and "app_icons=1000".
    for (const Picture& picture : pictures) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG is lossless, so the key colour comes back exactly; a lossy format would blur it and
        // spoil the transparency.
        picture.image.save(&buffer, "PNG");
        const QByteArray var = "kBitmap" + QByteArray::number(id);
        cpp += CArray(var, png);
        table += "    {" + QByteArray::number(id) + ", " + var + ", sizeof(" + var + ")},\n";
        resid += picture.name.toLatin1() + "=" + QByteArray::number(id) + "\r\n";
        if (!pngDir.isEmpty())
            picture.image.save(pngDir + '/' + picture.name + ".png");
        ++id;
    }
    if (!pngDir.isEmpty()) {
        // A contact sheet at three times the size, to look the skin over by eye.
        int w = 0, h = 0;
        for (const Picture& picture : pictures) {
            w = std::max(w, picture.image.width() * 3);
            // Pictures are cut at 160 rows, so the tall ones do not stretch the sheet. The drawing
            // loop below has to use the same limit and the same gap of 6, or it would run past the
            // height added up here. A picture 56 high takes 56 * 3 + 6 = 174.
            h += std::min(picture.image.height(), 160) * 3 + 6;
        }
        QImage sheet(w + 12, h + 6, QImage::Format_RGB32);
        sheet.fill(QColor(90, 90, 90));
        QPainter p(&sheet);
        int y = 6;
        for (const Picture& picture : pictures) {
            const QImage part =
                picture.image.copy(0, 0, picture.image.width(), std::min(picture.image.height(), 160));
            // scaled() does not smooth by default, so each source pixel shows as a clean block of
            // 3 by 3.
            p.drawImage(QPoint(6, y), part.scaled(part.size() * 3));
            y += part.height() * 3 + 6;
        }
        p.end();
        sheet.save(pngDir + "/_sheet.png");
    }
    // Without a fourth argument the logo is not even drawn. BMP has no need of alpha here, as
    // Flatten() has already turned the transparent parts into the key colour.
    if (argc > 4 && !Logo().save(QString::fromLocal8Bit(argv[4]), "BMP")) {
        QTextStream(stderr) << "skin_generator: cannot write " << argv[4] << '\n';
        return 1;
    }
    cpp += CArray("kResidIni", resid);
    cpp += CArray("kSkinLayoutIni", layout);
    // Comes after the arrays, since the rows refer to them by name and take their sizes with
    // sizeof.
    cpp += "\nconst SkinBitmap kSkinBitmaps[] = {\n" + table + "};\n";
    cpp += "const int kSkinBitmapCount = " + QByteArray::number(static_cast<int>(pictures.size())) + ";\n";
    cpp += "const SkinIni kSkinInis[] = {\n    {\"RESID_INI\", kResidIni, sizeof(kResidIni)},\n"
           "    {\"SKINLAYOUT_INI\", kSkinLayoutIni, sizeof(kSkinLayoutIni)},\n};\n";
    // The count is written out by hand and has to follow the number of rows in kSkinInis above.
    cpp += "const int kSkinIniCount = 2;\n";

    // The output is opened last, so a run that fails earlier leaves an existing file untouched.
    // Comparing the written length with the text's size also catches a short write.
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(cpp) != cpp.size()) {
        QTextStream(stderr) << "skin_generator: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
