// The control classes a dialog template can hold, each a window with its class procedure
// over one Qt widget: push buttons, list boxes, entry fields, static texts and icons, and the
// frame's system menu (a menu without a widget of its own).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/os2/win/window.h"

namespace pmwin {

// What every control with a widget shares.
class ControlWindow : public Window {
public:
    ControlWindow(HWND parent, HWND owner, USHORT id) : Window(parent, owner, id) {}
    QWidget* Widget() const override { return widget_.data(); }
    // Places the widget: rect in the dialog's window coordinates (pixels, origin lower left).
    void Place(const RECTL& rect, int parentHeight);
    void Bind(QWidget* widget);

protected:
    QPointer<QWidget> widget_;
};

class ButtonWindow : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
    void Create(QWidget* parent, const char* text, ULONG style);
    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    void SetText(const std::string& text) override;
    QPushButton* Button() const { return qobject_cast<QPushButton*>(widget_.data()); }
    QChar Mnemonic() const;
    bool IsDefault() const { return isDefault_; }

private:
    bool isDefault_ = false;
};

class ListBoxWindow : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
    void Create(QWidget* parent, ULONG style, const char* font);
    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    std::string Text() const override { return {}; }
    QListWidget* List() const { return qobject_cast<QListWidget*>(widget_.data()); }

private:
    void HoldRepaints();
    bool holding_ = false;
};

class EntryFieldWindow : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
    void Create(QWidget* parent, const char* text, ULONG style, const char* font);
    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    QLineEdit* Edit() const { return qobject_cast<QLineEdit*>(widget_.data()); }

private:
    bool changed_ = false;
};

class StaticWindow : public ControlWindow {
public:
    using ControlWindow::ControlWindow;
    void Create(QWidget* parent, const char* text, ULONG style, const char* font);
    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    void SetText(const std::string& text) override;
    void SetPointer(HPOINTER pointer);

private:
    ULONG style_ = 0;
    HPOINTER pointer_ = 0;
};

// A menu: the system menu bar (FID_SYSMENU) holds one item, SC_SYSMENU, whose submenu is the
// pull-down the user sees.
class MenuWindow : public Window {
public:
    struct Item {
        MENUITEM item;
        std::string text;  // code page 850, "~" mnemonic, "\t" before the key name
    };
    using Window::Window;
    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    std::vector<Item> Items() const { return items_; }
    void Append(USHORT id, USHORT style, USHORT attribute, const std::string& text,
                HWND submenu = 0);

private:
    std::vector<Item> items_;
};

// Makes the system menu of a dialog and returns its handle.
HWND CreateSystemMenu(HWND dialog);

}  // namespace pmwin
