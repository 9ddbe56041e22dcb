#include "BoardKeyboardShortcut.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace {

bool inheritsAny(const QObject *object, std::initializer_list<const char *> classNames)
{
    for (const char *name : classNames) {
        if (object->inherits(name))
            return true;
    }
    return false;
}

bool insideWebView(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (QByteArray(item->metaObject()->className()).contains("WebEngineView"))
            return true;
    }
    return false;
}

} // namespace

BoardKeyboardShortcut::~BoardKeyboardShortcut()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_focusedText)
        m_focusedText->removeEventFilter(this);
}

void BoardKeyboardShortcut::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, &QQuickWindow::activeFocusItemChanged, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(
            m_window, &QQuickWindow::activeFocusItemChanged, this, &BoardKeyboardShortcut::watchFocusedText);
    }
    watchFocusedText();
    Q_EMIT windowChanged();
}

void BoardKeyboardShortcut::watchFocusedText()
{
    QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    if (focus && !(focus->inherits("QQuickTextEdit") && focus->property("readOnly").toBool()))
        focus = nullptr;
    if (focus == m_focusedText)
        return;
    if (m_focusedText)
        m_focusedText->removeEventFilter(this);
    m_focusedText = focus;
    if (m_focusedText)
        m_focusedText->installEventFilter(this);
}

void BoardKeyboardShortcut::setDetailOnly(bool detailOnly)
{
    if (m_detailOnly == detailOnly)
        return;
    m_detailOnly = detailOnly;
    Q_EMIT detailOnlyChanged();
}

void BoardKeyboardShortcut::setHasModal(bool hasModal)
{
    if (m_hasModal == hasModal)
        return;
    m_hasModal = hasModal;
    Q_EMIT hasModalChanged();
}

bool BoardKeyboardShortcut::isEditing(const QQuickWindow *window)
{
    const QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
    if (!focus)
        return false;
    if (inheritsAny(focus, { "QQuickTextInput", "QQuickTextEdit" }))
        return !focus->property("readOnly").toBool();
    return inheritsAny(focus, { "QQuickComboBox", "QQuickSpinBox" });
}

bool BoardKeyboardShortcut::hasOpenPopup(const QQuickWindow *window)
{
    if (!window)
        return false;
    // Open pop-ups put their items on the window's overlay; the item's parent
    // object is the pop-up itself.
    for (const QQuickItem *layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (const QQuickItem *item : layer->childItems()) {
            if (!item->isVisible() || !item->inherits("QQuickPopupItem"))
                continue;
            const QObject *popup = item->parent();
            if (!popup || !popup->inherits("QQuickToolTip"))
                return true;
        }
    }
    return false;
}

bool BoardKeyboardShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_focusedText && watched != m_window) {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto &key = static_cast<QKeyEvent &>(*event);
        if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll))
            return false;
        // Not claimed: the shortcut map goes on to the window's shortcuts.
        event->ignore();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::ShortcutOverride) {
        const auto &tried = static_cast<const QKeyEvent &>(*event);
        m_lastShortcutTry = { tried.key(), tried.timestamp() };
    }
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_window->isActive())
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    // Qt tries a key's shortcuts as it reads the key, and delivers the press
    // later. When Alt and F come in one batch (a quick hand, a screen reader
    // passing keys on), Alt+F has opened the File menu before Alt's own press
    // arrives, and an open menu closes on Alt. That press is older than the
    // menu: it goes nowhere. (Alt pressed on its own still closes a menu.)
    if (key.key() == Qt::Key_Alt && m_lastShortcutTry.key != Qt::Key_Alt
        && key.timestamp() <= m_lastShortcutTry.timestamp && hasOpenPopup(m_window))
        return true;
    // A modal window of its own (the ticket detail) also pauses the board, and
    // an open menu or list takes its own arrows, Return and Esc.
    const QWindow *modal = QGuiApplication::modalWindow();
    const bool hasModal = m_hasModal || (modal && modal != m_window) || hasOpenPopup(m_window);
    const QQuickItem *focus = m_window->activeFocusItem();
    const std::optional<BoardKeyCommand::Command> resolved = BoardKeyCommand::resolve(key,
        m_detailOnly ? BoardKeyCommand::Scope::TicketWindow : BoardKeyCommand::Scope::Board,
        isEditing(m_window), hasModal, m_detailOnly && insideWebView(focus));
    if (!resolved)
        return false;
    // Return on a button reached with Tab presses that button, not a card.
    if (*resolved == BoardKeyCommand::OpenCard && focus && focus->inherits("QQuickAbstractButton")
        && focus->property("visualFocus").toBool())
        return false;
    Q_EMIT command(*resolved, BoardKeyCommand::direction(*resolved).value_or(BoardDirection {}));
    return true;
}
