#pragma once

#include "Board/BoardDirection.h"
#include "Models/BoardKeyCommand.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// The key monitor of a window: sees every key press of its window before the
// focused control does, turns it into a board command and consumes it, or
// passes it on unchanged. Paused while a text control has the focus, while a
// dialog, menu or pop-up list is open over the window and, in the detail
// window, while the focus is inside the rendered page. In the detail window Esc
// always closes it, wherever the focus is inside.
//
// It also keeps read-only text that has the focus (a title or message selected
// for copying) from taking the window's shortcuts: Qt's text edit claims every
// key combination before shortcuts are matched, editable or not, so with such
// text focused Ctrl+R and the menus' keys did nothing. It keeps only copying
// and selecting all. And it keeps a menu opened with Alt and its letter open
// when Alt's own press arrives after the menu opened.
class BoardKeyboardShortcut : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool detailOnly READ detailOnly WRITE setDetailOnly NOTIFY detailOnlyChanged)
    // Dialogs of the window that are open: the views know them best.
    Q_PROPERTY(bool hasModal READ hasModal WRITE setHasModal NOTIFY hasModalChanged)

public:
    using QObject::QObject;
    ~BoardKeyboardShortcut() override;

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] bool detailOnly() const { return m_detailOnly; }
    void setDetailOnly(bool detailOnly);
    [[nodiscard]] bool hasModal() const { return m_hasModal; }
    void setHasModal(bool hasModal);

    // Whether the window's focus is in a text field or text area that takes
    // typing, a combo box or a spin box. Read-only text the user selected is
    // not typing.
    [[nodiscard]] static bool isEditing(const QQuickWindow *window);
    // Whether a menu, pop-up list or dialog of the window is open; tooltips
    // do not count.
    [[nodiscard]] static bool hasOpenPopup(const QQuickWindow *window);

Q_SIGNALS:
    // The table's command for the key; direction only for the moves.
    void command(BoardKeyCommand::Command command, BoardDirection direction);
    void windowChanged();
    void detailOnlyChanged();
    void hasModalChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFocusedText();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_focusedText; // read-only text with the focus, filtered
    // The newest key whose shortcuts were tried, and its time.
    struct {
        int key = 0;
        quint64 timestamp = 0;
    } m_lastShortcutTry;
    bool m_detailOnly = false;
    bool m_hasModal = false;
};
