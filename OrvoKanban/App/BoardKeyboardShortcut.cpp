#include "BoardKeyboardShortcut.h"

#include "BoardKeyCommand.h"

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
}

void BoardKeyboardShortcut::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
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
    return focus
        && inheritsAny(focus, { "QQuickTextInput", "QQuickTextEdit", "QQuickComboBox", "QQuickSpinBox" });
}

bool BoardKeyboardShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_window->isActive())
        return false;
    if (m_detailOnly && insideWebView(m_window->activeFocusItem()))
        return false;
    // A modal window of its own (the ticket detail) also pauses the board.
    const QWindow *modal = QGuiApplication::modalWindow();
    const bool hasModal = m_hasModal || (modal && modal != m_window);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    const std::optional<BoardKeyCommand> resolved = m_detailOnly
        ? BoardKeyCommand::resolveDetailOnly(key, isEditing(m_window), hasModal)
        : BoardKeyCommand::resolve(key, isEditing(m_window), hasModal);
    if (!resolved)
        return false;
    switch (resolved->kind) {
    case BoardKeyCommand::Kind::Move:
        Q_EMIT command(Move, directionNumber(resolved->direction));
        break;
    case BoardKeyCommand::Kind::MyTickets:
        Q_EMIT command(MyTickets, 0);
        break;
    case BoardKeyCommand::Kind::OpenCard:
        Q_EMIT command(OpenCard, 0);
        break;
    case BoardKeyCommand::Kind::ShowHelp:
        Q_EMIT command(ShowHelp, 0);
        break;
    }
    return true;
}
