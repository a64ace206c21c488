/*
 * Answers queries for frame metrics, screen size, colours and fonts, partly from constants and
 * partly from values that CaptureSystemValues copies out of Qt. Until that call, which needs a
 * QApplication, the built-in defaults are returned for the copied values. Screen sizes are atomics
 * and the three system colours share a mutex, while font queries ask Qt directly each time.
 */
#include "platform/os2/win/system_values.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QScreen>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os2/win/pmgpi.h"
#include "platform/os2/win/pmwin.h"

namespace pmwin {
namespace {

// Frame metrics in pixels. The title bar height is the one the frame reports in
// WinQueryWindowPos; the host's window manager draws the real one.
constexpr LONG kSizeBorder = 4;
constexpr LONG kBorder = 1;
constexpr LONG kDialogFrame = 3;
constexpr LONG kTitleBar = 20;

std::atomic<LONG> screenWidth{640};
std::atomic<LONG> screenHeight{480};

// The default colour table, CLR_BACKGROUND (0) to CLR_PALEGRAY (15).
constexpr std::array<QRgb, 16> kColourTable = {
    0xFFFFFFFF, 0xFF0000FF, 0xFFFF0000, 0xFFFF00FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00, 0xFF000000,
    0xFF808080, 0xFF000080, 0xFF800000, 0xFF800080, 0xFF008000, 0xFF008080, 0xFF808000, 0xFFCCCCCC,
};

std::mutex systemColourMutex;
QRgb dialogBackground = 0xFFCCCCCC;
QRgb titleBackground = 0xFF000080;
QRgb staticText = 0xFF000000;

DialogUnits units{8, 16};

}  // namespace

void CaptureSystemValues() {
    // Without a primary screen the previous size stays in force, at first 640 by 480.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screenWidth = screen->geometry().width();
        screenHeight = screen->geometry().height();
    }
    const QPalette palette = QApplication::palette();
    {
        std::lock_guard lock(systemColourMutex);
        dialogBackground = palette.color(QPalette::Window).rgba();
        titleBackground = palette.color(QPalette::Highlight).rgba();
        staticText = palette.color(QPalette::WindowText).rgba();
    }
    const QFontMetrics metrics(DialogFont());
    // The lower bound of 1 keeps a font with zero metrics from giving an empty unit.
    units = DialogUnits{std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
}

LONG SystemValue(SHORT index) {
    switch (index) {
        case SV_CXBORDER:
        case SV_CYBORDER:
            return kBorder;
        case SV_CXSIZEBORDER:
        case SV_CYSIZEBORDER:
            return kSizeBorder;
        case SV_CXDLGFRAME:
        case SV_CYDLGFRAME:
            return kDialogFrame;
        case SV_CXSCREEN:
            return screenWidth;
        case SV_CYSCREEN:
            return screenHeight;
        case SV_CYTITLEBAR:
            return kTitleBar;
        default:
            // An unknown index is answered with 0, not reported as an error.
            return 0;
    }
}

std::optional<QRgb> ColourOf(COLOR index) {
    // Indices 0 to 15 come from the constant table and need no lock; 2, for example, gives
    // 0xFFFF0000. The special and system indices go on to the switch.
    if (index >= 0 && index < static_cast<COLOR>(kColourTable.size())) return kColourTable[index];
    std::lock_guard lock(systemColourMutex);
    switch (index) {
        case CLR_WHITE:
        case CLR_TRUE:
            return 0xFFFFFFFF;
        case CLR_BLACK:
        case CLR_FALSE:
        case CLR_DEFAULT:
            return 0xFF000000;
        case SYSCLR_DIALOGBACKGROUND:
            return dialogBackground;
        case SYSCLR_ACTIVETITLETEXTBGND:
            return titleBackground;
        case SYSCLR_WINDOWSTATICTEXT:
            return staticText;
        default:
            return std::nullopt;
    }
}

DialogUnits DialogUnitSize() { return units; }

QFont DialogFont() { return QApplication::font(); }

QFont PresentationFont(const char* name) {
    if (name == nullptr || *name == '\0') return DialogFont();
    const char* dot = std::strchr(name, '.');
    // atoi stops at the dot: "8.Helv" gives 8 points and the face "Helv". A name without a leading
    // number gives 0, which leaves the size of the base font.
    const int points = std::atoi(name);
    const char* face = dot != nullptr ? dot + 1 : name;
    QFont font = std::strstr(face, "Monospaced") != nullptr
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : DialogFont();
    // Only other faces are set as a family; the two generic names keep the font chosen above,
    // which is the system's fixed font or the dialog font.
    if (std::strstr(face, "Monospaced") == nullptr && std::strcmp(face, "System Proportional") != 0)
        font.setFamily(QString::fromLatin1(face));
    if (points > 0) font.setPointSize(points);
    return font;
}

}  // namespace pmwin
